// The start-dialog request (kind 78): how the control side places a new
// outgoing leg after it has created the leg's row in table legs.
//
// The builders are pure and run on any thread; the posters run on the
// control side (ctrl_run_mutex held) and only append to the down queue.
// The server side reads the same fields back into a start_dialog_request
// (server/core/start_dialog.h).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/str.h"

// One credential pair for answering digest challenges: user name, password.
using credential_pair = std::pair<str, str>;

// Every field of kind 78. Texts are passed unchanged; an empty optional text
// is left out of the message, and the receiver then keeps its default.
struct start_dialog_request {
  int32_t domain_id = 0;
  str call_id;               // SIP Call-ID of the new leg
  str trunk;                 // trunk row id, or "lo" for the loopback trunk
  str registration_call_id;  // REGISTER Call-ID of the registration called
  str connection;            // socket or push channel that carries the leg's SIP
  str proxy_peer;            // port index of the leg whose proxy mode it takes
  bool secure_media = false;
  std::vector<credential_pair> credentials;
  str request_target;        // first entry of the route set
  str from;                  // name-addr without tag
  str to;
  str outbound_proxy;        // always sent, even empty
  str p_preferred_identity;
  str p_asserted_identity;
  str remote_party_id;
  str privacy;
  str charging_vector;
  str referred_by;
  str geolocation;
  str spam_score;
  str ring_melody;
  str web_addresses;         // "http-address:port https-address:port"; only with a melody
  str diversion;
  std::vector<str> history_info;
  bool follow_redirect = false;
  str codecs;                // blank-separated rtpmap names; empty: the system's list
  bool codec_lock = false;
  int32_t codec_count = 256;  // 256: no limit
  str dtmf_mode;
  str extra_headers;         // "Name: value" lines separated by line feeds
  // Paging legs only.
  str media_target;          // "ip:" address ":" port [":" payload type]
  int32_t max_duration = 0;  // seconds; 0 or less arms no timer
};

// The kind-78 message of a SIP leg, fields in their fixed order.
str build_start_dialog(const start_dialog_request& request);

// The kind-78 message of a multicast paging leg: the display name goes in
// as To ("PA" when empty), the codec only when not empty.
str build_start_multicast_dialog(int32_t domain_id, const str& call_id, const str& media_target,
                                 const str& display, const str& codec, int32_t max_duration);

void post_start_dialog(int32_t domain_id, const str& call_id, const str& trunk,
                       const str& registration_call_id, const str& connection,
                       const str& proxy_peer, bool secure_media,
                       const std::vector<credential_pair>& credentials,
                       const str& request_target, const str& from, const str& to,
                       const str& outbound_proxy, const str& p_preferred_identity,
                       const str& p_asserted_identity, const str& remote_party_id,
                       const str& privacy, const str& charging_vector, const str& referred_by,
                       const str& geolocation, const str& spam_score, const str& ring_melody,
                       const str& web_addresses, const str& diversion,
                       const std::vector<str>& history_info, bool follow_redirect,
                       const str& codecs, bool codec_lock, int32_t codec_count,
                       const str& dtmf_mode, const str& extra_headers);
