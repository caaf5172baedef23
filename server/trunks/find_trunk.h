// Which trunk a request from outside belongs to: the trunk of the outgoing
// connection it came on, else the trunk whose secret line value its
// request URI carries (only from that trunk's addresses or flow), else the
// best combination of address, number, user, From and domain matches over
// all trunks. SIP reception uses it as a domain filter (no_domain_only
// true), request routing to give a new call leg its trunk.
//
// Reads the trunk table only. Server side, srv_run_mutex held.
#pragma once

#include <set>

#include "foundation/str.h"
#include "server/sip/sip_message.h"

// The trunk id, or the empty text for none.
str find_trunk(const sip_message& request, bool no_domain_only);

// Whether the address (4 or 16 bytes) lies in one of the "address/prefix"
// entries of the set.
bool address_in_network_set(const std::set<str>& entries, const str& address);

// The number in global form for a trunk's numbering plan (plan, country
// code, area code). The conversion belongs to the control side's number
// formats; app/ installs it here. Null: numbers are compared as they are.
extern str (*trunk_global_number_hook)(const str& number, const str& plan, const str& country_code,
                                       const str& area_code);
