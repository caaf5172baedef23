// The registrar's record of one REGISTER dialogue (or registrar
// SUBSCRIBE), keyed by Call-ID in reg_ins.
//
// Stand-in until the registrar exists: only the fields that the policy and
// response messages read or write. Server side, srv_run_mutex held.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "foundation/str.h"
#include "server/sip/sip_message.h"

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
};

// Call-ID to record; owns the records.
extern std::map<str, reg_instance> reg_ins;
