// How a party of a call is named in the domain's own terms (recording file
// names and lists).
//
// Stand-in until the domain's local number form exists: the number of a
// phone number or of an address in the domain is its user part unchanged.
// Control side (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The user part (or telephone number) of the name-addr's URI when the URI
// has user=phone or its host is a name of the domain; otherwise the user
// part, "@" and the domain's name.
str name_addr_party(const str& name_addr_text, int32_t domain);
