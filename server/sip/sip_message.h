// sip_message: the server side's one representation of a SIP request or
// response, with the transport context of its packet; sip_body: one body part.
//
// The parser (sip_parser.cpp) fills a message from packet text, the writer
// (sip_writer.cpp) turns it into a packet template for the control side.
// A message is a plain value owning all its members; copies are deep but
// cheap (str shares buffers). No lock: one thread at a time, normally under
// srv_run_mutex; the parser itself is stateless and may run on any thread.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "foundation/ip_address.h"
#include "foundation/name_addr.h"
#include "foundation/str.h"
#include "foundation/text_constants.h"  // method_register lives there
#include "foundation/transport_type.h"
#include "foundation/uri.h"
#include "server/sip/sdp.h"

struct sip_header {
  str name;   // as received or given; case kept
  str value;  // trimmed by the parser
};

struct sip_credential {
  str user;
  str password;
};

class sip_body {
 public:
  str content_type;  // "application/sdp" for parts holding descriptions
  str content_id;    // part header Content-ID (multipart only)
  str disposition;   // part header Content-Disposition (multipart only)
  std::vector<sdp> sdps;  // descriptions not yet written; the writer empties it
  std::vector<str> texts; // text pieces; one for a part received or built from text

  sip_body() = default;
  sip_body(const str& text, const str& type) : content_type(type), texts{text} {}
  explicit sip_body(const sdp& description);
};

class sip_message {
 public:
  bool is_request = false;
  str text;  // packet text parsed from; empty in built messages
  str body;  // raw body read by the parser
  ip_endpoint source;
  ip_endpoint local;
  transport_type transport;  // of a received packet; UDP lets a body run to the datagram's end
  str connection;
  str received;
  str trunk_key;
  str via_params;
  str method;  // "SIP/2.0" in a response
  uri request_uri;
  int32_t status = 0;
  str reason;
  name_addr from;
  name_addr to;
  str call_id;
  uint32_t cseq = 0;
  str cseq_method;
  str expires;  // empty means absent
  int32_t max_forwards = 70;
  bool no_rx_log = false;
  bool invite_branch = false;
  uint32_t auth_attempts = 0;
  bool strict_route = false;
  str outbound_proxy;
  bool secure_transport = false;
  str resolve_preset;
  bool authenticated = false;
  bool webrtc = false;
  std::vector<sip_credential> credentials;
  int32_t port = -1;   // call leg index 0-1023, -1 for none
  int32_t domain = 0;  // 0 for none
  bool rx_logged = false;
  std::vector<str> via;  // topmost first
  std::vector<name_addr> route;
  std::vector<name_addr> record_route;
  std::vector<name_addr> path;
  std::vector<name_addr> history_info;
  std::vector<name_addr> contact;
  std::vector<sip_header> headers;  // every header without a member of its own
  str content_type;
  str boundary;  // chosen once by the writer
  std::vector<sip_body> bodies;

  sip_message() = default;
  explicit sip_message(const str& packet_text);
  sip_message(int32_t status_code, const str& reason_text, const sip_message& request);
  sip_message(const str& method_text, const name_addr& from_value, const name_addr& to_value,
              const str& call_id_value, const str& cseq_method_value);

  // Replaces `text` and parses it into the members as they are. Over UDP
  // (transport set before the call) a body without Content-Length is the
  // rest of the datagram.
  void parse(const str& packet_text);
  void clear();

  str get_header(const str& name, const str& alt) const;
  std::vector<str> get_header_list(const str& name, const str& alt, bool split, char sep) const;
  std::vector<sip_header> get_header_entries(const str& name, const str& alt) const;
  str header_value(const str& name);
  std::vector<str> header_values(const str& name);
  void add_header(const str& name, const str& value);
  void remove_header(const str& name, const str& alt);
  void set_header(const str& name, const str& alt, const str& value);
  void set_header_values(const str& name, const str& alt, const std::vector<str>& values);
  void add_header_values(const str& name, const std::vector<str>& values);
  void add_header_line(const str& line);
  void set_history_info(const std::vector<str>& values);

  // The packet template for the control side; `transport_word` is the
  // connection word the packet leaves on.
  str write(const str& transport_word);
  // A stored message slot is empty: a request without method or a response
  // with code 0.
  bool is_empty() const;
  bool same_message(sip_message& other);
};

// Part of a content type before ";", lower-cased and trimmed.
str content_type_base(const str& content_type);
// The representation text of an IPv4 address, or the address itself.
str sip_ip_representation(const str& address);
// Marks the representation table for rebuilding on the next lookup.
void sip_ip_representation_reload();
// One tag-59 field holding `text`, sent exactly as given.
str sip_verbatim_field(const str& text);
// Payload numbers of every video media line of an SDP text.
std::set<int32_t> sdp_video_formats(const str& sdp_text);

extern const str sip_version;  // "SIP/2.0"
extern const str method_invite, method_ack, method_cancel, method_bye, method_prack,
    method_update, method_refer, method_info, method_message, method_publish, method_subscribe,
    method_notify, method_options, method_discover, method_log, method_ping,
    method_service;
