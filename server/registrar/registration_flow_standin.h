// The registrar's flows: per flow label, the registration a call to a
// registered device is meant for, with the source and transport its
// requests come from, so a leg can reach the device the same way.
//
// Stand-in until the registrar keeps flows: the table stays empty in the
// program; tests fill it. Server side, srv_run_mutex held.
#pragma once

#include <map>
#include <vector>

#include "foundation/ip_address.h"
#include "foundation/name_addr.h"
#include "foundation/str.h"
#include "foundation/transport_type.h"

struct registration_flow {
  std::vector<name_addr> contacts;
  ip_endpoint source;        // where the registration came from
  transport_type transport;  // of the registration
  str transport_word;        // "udp", or "ttc"/"ttl"/"tud", ":" and a connection's identity
  bool flow = false;         // requests to the device go back along the registration's path
  str user_agent;
};

extern std::map<str, registration_flow> registration_flows;  // flow label -> flow

// The flow of that label; nullptr when there is none.
const registration_flow* find_registration_flow(const str& flow_label);
