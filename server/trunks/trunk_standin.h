// The server side's trunks as SIP reception and routing see them.
//
// Stand-in until the trunks exist: the table is filled only by tests;
// find_trunk knows a trunk by the request's trunk key or by its trusted
// addresses; the registration answers are only reported to the stand-in
// observer. Server side, srv_run_mutex held.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "foundation/str.h"
#include "server/sip/sip_message.h"

struct trunk {
  str key;
  int32_t number = 0;  // above 0; the control side's name for it
  int32_t domain = 0;
  str registration_method;   // "register" or "options"
  str registration_call_id;  // of its REGISTER or keep-alive dialog
  std::set<str> trusted;     // transport_endpoint_to_string texts of its addresses
};

// Trunk key to trunk.
extern std::map<str, trunk> srv_trunks;

// The key of the trunk the request comes from; empty when none.
str find_trunk(const sip_message& request, bool without_domain_rule);
// The trunk whose registration or keep-alive uses that Call-ID; nullptr when none.
trunk* find_from_index(const str& call_id);
void trunk_register_response(trunk& t, const sip_message& response);
