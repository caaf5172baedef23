// The server side's trunk objects: one `trunk` per trunk that the control
// side handed down (kind 61), disabled ones included, in trunk_table by
// trunk id, with the two indexes that lead from a line identifier or a
// registration Call-ID back to it.
//
// The table owns its objects; an object lives from its first set-up message
// to the delete message of its id. Timers and requests carry the trunk id
// and look the trunk up again when they run, so a deleted trunk is simply
// not found. Everything here runs on the server threads with srv_run_mutex
// held, except srvtrunks_size, which takes it.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/str.h"
#include "foundation/timer.h"
#include "foundation/transport_type.h"
#include "server/auth/digest.h"
#include "server/auth/digest_answer.h"
#include "server/sip/sip_message.h"
#include "server/transport/routing_log.h"
#include "server/trunks/registration_metrics.h"

// Any call-leg index outside 0-1023 means no leg; this is the one the
// trunks send with packets that belong to no leg.
constexpr int32_t no_leg_port = 1024;
inline bool is_leg_index(int32_t port) { return port >= 0 && port <= 1023; }

struct trunk {
  str id;  // key of trunk_table: the row id in decimal
  str name;
  str line;  // secret line identifier of the Contact it registers, key of trunk_lines
  str type;  // "register", "options", "gateway" or "wrtc"
  str reg_display;
  str reg_account;
  str reg_registrar;  // host, or host:port
  str reg_user;
  str reg_pass;
  str expires;   // seconds as text
  str fraction;  // refresh point in 1/256 of the interval
  str minimum;   // smallest refresh delay in seconds
  str aadr;      // blank-separated extra addresses or names of the carrier
  str dir;       // "o": outbound only
  str require;
  str other_headers;
  str outbound_proxy;
  str uuid;
  std::set<str> domain_names;
  std::set<str> alias_names;  // the trunk's numbers in global form
  str dial_extension;
  str glob;
  str country_code;
  str area_code;
  bool rfcrtp = false;
  bool rtcpxr = false;
  str use_sdes;
  int32_t rtp_begin = 0;
  int32_t rtp_end = 0;
  bool analog = false;
  bool prack = true;
  str sdpreq;
  bool ice = false;
  bool behind_nat = false;
  bool dtmf = false;
  int32_t request_timeout = 0;  // seconds
  bool use_uuid = true;  // the REGISTER Contact carries +sip.instance
  bool reregister_dns = false;
  int32_t use_history = 0;
  bool ignore_18x_sdp = false;
  int32_t sip_port = 0;  // the trunk's own local SIP port; 0 for none
  int32_t domain = 0;    // tenant domain id; its log gets the trunk's lines when above 0
  bool firewall_require = false;
  int32_t access_fail_count = 0;
  registration_metrics reg_metrics;
  bool dis = false;
  bool registered = false;  // the last registration succeeded and a refresh is due
  str cid_update;
  str contact_hdr;
  // The stored digest challenge that the trunk's REGISTERs answer ahead
  // (qop, nonce count, realm, nonce, user, password, opaque, header name).
  digest_answer answer;
  int32_t reg_state = 0;  // 0 initial, 3 DISCOVER sent, 4 DISCOVER timed out, 5 REGISTER sent
  str call_id;   // of the registration dialog; empty until it starts
  str from_tag;  // of the registration dialog
  ip_endpoint public_address;  // how the registrar sees the system
  timer refresh_timer;
  sip_message request;  // the last REGISTER or OPTIONS
  int32_t keepalive_interval = 0;  // seconds
  timer keepalive_timer;
  int32_t keepalive_mode = 0;  // 0 none, 2 STUN, 3 CRLF
  std::set<str> trusted;  // "udp:192.0.2.1:5060": where its own requests go
  std::set<str> inbound;  // addresses and networks of its aadr
  transport_type flow_transport;  // 0 while no flow is learned
  ip_endpoint flow_address;
  str flow_connection;
  std::set<str> trusted_found;  // collected by the running discovery
  std::set<str> inbound_found;

  // What call legs read besides the set-up fields: the nonces that
  // challenges to requests from the trunk issued, and a fixed local
  // endpoint for the Contact (empty: address placeholders).
  nonce_table auth_nonces;
  ip_endpoint outbound_endpoint;

  // Makes Call-ID, From tag and line once and enters them in the indexes
  // and in the known dialogs.
  void ensure_dialog_ids();
  // Sets line and enters it in trunk_lines; an old line leads nowhere.
  void set_line(const str& new_line);

  // The registration cycle (trunk_register.cpp).
  void register_if_enabled();
  void send_register();
  void send_register_request();
  name_addr make_aor() const;
};

extern std::map<str, trunk> trunk_table;
extern std::map<str, str> trunk_lines;    // line -> trunk id
extern std::map<str, str> trunk_callids;  // registration Call-ID -> trunk id

trunk& trunk_table_find_or_add(const str& id);
// The trunk of the id; nullptr when there is none (deleted meanwhile).
trunk* find_trunk_by_id(const str& id);
// Number of trunks; called from the control side, so it takes srv_run_mutex.
int32_t srvtrunks_size();
// Sets the key's entry of an index to the value.
void str_map_put(const str& value, std::map<str, str>& index, const str& key);

// The trunk's own local SIP port, 0 when it has none, -1 when no trunk has
// that id.
int32_t server_trunk_number(const str& trunk_id);

// Drops the outgoing SIP connections that carry the trunk. They belong to
// the control side: app/ installs the hook, which hands the work to the
// control timer queue; null (nothing happens) until then.
extern void (*disconnect_sip_clients_hook)(const str& trunk_id);
void drop_trunk_connections(const str& trunk_id);

// A TRUNK line about one trunk: to the system log and, when the trunk has a
// domain, to that domain's log, each under its own level.
template <class Make>
void trunk_log(int category, int level, int32_t domain, Make make_text) {
  log_for_domain(category, level, domain, make_text);
}
