// The registrar's records of REGISTER dialogues and registrar
// subscriptions, keyed by Call-ID in reg_ins, its index from a source to
// its registrations, and the checks and hand-overs that request routing
// uses.
//
// Stand-in until the registrar exists: a record holds only the fields that
// the policy, response and routing code read or write; the tables are real
// (request routing and registration intake keep them in step);
// handle_register_request only reports to the stand-in observer, and the
// digest checks refuse every request with 403 unless a test installs
// digest_check_test. Server side, srv_run_mutex held.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "foundation/ip_address.h"
#include "foundation/name_addr.h"
#include "foundation/str.h"
#include "foundation/transport_type.h"
#include "server/sip/sip_message.h"

struct trunk;

struct reg_instance {
  int32_t log_domain = 0;  // domain id for domain log lines, set with the policy
  str call_id;
  bool policy_known = false;      // the policy (kind 76) has arrived
  bool policy_requested = false;  // the policy request (kind 33) has been posted
  bool allowed = false;           // the policy lets the registration proceed
  str networks;                   // address list of the network check; empty: any
  str realm;
  std::vector<std::pair<str, str>> credentials;  // (user name, password)
  int32_t auth_countdown = 0;  // 0: check the next request; -1: never check
  std::vector<sip_message> security_pending;  // requests waiting for the policy
  std::vector<sip_message> register_pending;  // requests waiting for kind 45
  ip_endpoint source;           // where its dialog was last heard from, once authenticated
  transport_type transport;
  bool registered = false;      // accepted by the registrar
  int32_t number = 0;           // above 0 once the registrar numbered it
  int32_t domain = 0;
  name_addr address_of_record;
};

// Call-ID to record; owns the records.
extern std::map<str, reg_instance> reg_ins;
// Connection key ("udp:192.0.2.5:5060") to Call-IDs of reg_ins.
extern std::multimap<str, str> ipadr2regs;
// Drops the record and its index entries.
void remove_registration(const str& call_id);
// Digest checks; true when the check answered the request itself.
bool trunk_check_credentials(trunk& t, sip_message& request);
bool check_register_request(reg_instance& record, sip_message& request);
// The Call-ID of the registration the request was sent from; empty when unknown.
str find_sending_registration(const sip_message& request);
// The same under the registrar's own name.
str find_source_registration(const sip_message& request);
// Tests decide the digest checks: true means the check answered.
extern bool (*digest_check_test)(const sip_message& request);
