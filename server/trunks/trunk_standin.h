// The server side's trunk objects: one per trunk that the control side
// handed down (kind 61), in trunk_table by trunk id, with the two indexes
// that lead from a line identifier or a registration Call-ID back to it.
//
// Stand-in until the trunks exist: the configuration the set-up message
// writes and the dialog identifiers the removal reads; no timers and no
// registration cycle. send_register and register_if_enabled only report to
// their observer, null in the program; a test sets it. Server side,
// srv_run_mutex held.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "foundation/ip_address.h"
#include "foundation/transport_type.h"
#include "foundation/str.h"
#include "server/auth/digest.h"
#include "server/auth/digest_answer.h"
#include "server/sip/sip_message.h"

struct trunk {
  str id;  // key of trunk_table: the row id in decimal
  str name;
  str line;  // 8 lower-case hex characters, key of trunk_lines
  str type;  // "register", "options", "gateway" or "wrtc"
  str reg_display;
  str reg_account;
  str reg_registrar;
  str reg_user;
  str reg_pass;
  str expires;
  str fraction;
  str minimum;
  str aadr;
  str dir;
  str require;
  str other_headers;
  str outbound_proxy;
  str uuid;
  std::set<str> domain_names;
  std::set<str> alias_names;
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
  int32_t sip_port = 0;
  int32_t domain = 0;
  bool dis = false;
  bool registered = false;
  str cid_update;
  str contact_hdr;
  str call_id;   // of the registration dialog; empty until it starts
  str from_tag;  // of the registration dialog
  int32_t keepalive_interval = 0;  // seconds
  int32_t keepalive_mode = 0;      // 0 none, 2 STUN, 3 CRLF
  int32_t reg_state = 0;  // 0 initial, 3 DISCOVER sent, 4 timed out, 5 REGISTER sent

  // As SIP reception and routing see a trunk (filled only by tests so far).
  str key;                   // trunk key of its requests
  int32_t number = 0;        // above 0; the control side's name for it
  str registration_method;   // "register" or "options"
  str registration_call_id;  // of its REGISTER or keep-alive dialog
  std::set<str> trusted;     // transport_endpoint_to_string texts of its addresses

  // Digest authentication: the nonces its challenges issued to requests
  // from the trunk, and the answer kept for its own REGISTERs.
  nonce_table auth_nonces;
  digest_answer answer;
  // What a call leg on the trunk reads besides the set-up fields: the
  // trunk's fixed local endpoint (empty: address placeholders) and where
  // its registration went (transport 0 while it has not registered).
  ip_endpoint outbound_endpoint;
  transport_type registration_transport;
  ip_endpoint registration_address;

  // Sets line and enters it in trunk_lines.
  void set_line(const str& new_line);
  void send_register();
  // Logs and does nothing for a disabled trunk, else starts a registration.
  void register_if_enabled();
};

extern std::map<str, trunk> trunk_table;
extern std::map<str, str> trunk_lines;    // line -> trunk id
extern std::map<str, str> trunk_callids;  // registration Call-ID -> trunk id

trunk& trunk_table_find_or_add(const str& id);

// Kind 41: every enabled trunk with an account whose registration timed out
// (reg_state 4) starts it again.
void refresh_trunk_registration();

// Drops the trunk's outgoing SIP connections. They live on the control
// side (disconnect_sip_clients), so the request is handed over ahead of the
// trunk's next packet; the stand-in only reports to the observer.
void drop_trunk_connections(const str& trunk_id);
extern void (*disconnect_sip_clients_observer)(const str& trunk_id);

// Sees every send_register; a disabled trunk's register_if_enabled sends
// nothing and so is not seen.
extern void (*trunk_send_register_observer)(const trunk& t);

// Trunk key to trunk, as SIP reception and routing look trunks up.
extern std::map<str, trunk> srv_trunks;
// The key of the trunk the request comes from; empty when none.
str find_trunk(const sip_message& request, bool without_domain_rule);
// The trunk whose registration or keep-alive uses that Call-ID; nullptr when none.
trunk* find_from_index(const str& call_id);
void trunk_register_response(trunk& t, const sip_message& response);

// What the SIP transport asks of the trunks: a trunk's number by its key,
// its trusted addresses and its registration state. No trunk is known and
// nothing is recorded, unless a test sets the hooks.
// The trunk's number (its own local port), 0 when it has none, -1 when no
// trunk has that key.
int32_t server_trunk_number(const str& trunk_key);
// Adds a destination found for the trunk's discovery to its trusted addresses.
void trunk_add_trusted_address(const str& trunk_key, const transport_type& transport,
                               const ip_endpoint& address);
// Sets the trunk's registration state (4: register again on the next refresh).
void trunk_set_registration_state(const str& trunk_key, int32_t state);

extern int32_t (*server_trunk_number_hook)(const str& trunk_key);
extern void (*trunk_trusted_address_observer)(const str& trunk_key, const transport_type& transport,
                                              const ip_endpoint& address);
extern void (*trunk_registration_state_observer)(const str& trunk_key, int32_t state);
