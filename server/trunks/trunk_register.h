// The registration cycle of a trunk: an address discovery (an internal
// DISCOVER request that the send path resolves but never transmits), then
// for trunks with an account a REGISTER, or an OPTIONS for trunks of type
// "options". The members are declared with the trunk (trunk.h); this
// header holds the fixed texts the requests carry.
//
// Server side, srv_run_mutex held.
#pragma once

#include "foundation/str.h"

// The anonymous party of RFC 3261 in angle brackets.
const str& anonymous_party();

extern const char* const options_allow;   // Allow of the trunk's OPTIONS
extern const char* const options_accept;  // Accept of the trunk's OPTIONS
extern const char* const firewall_option;  // option tag of the firewall traversal
