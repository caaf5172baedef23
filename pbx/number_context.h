// The number of a name-addr that came with an incoming INVITE (caller,
// callee, Diversion, request URI) as the system works with it: cleaned of
// fill characters and of the domain's outbound prefix, put into the
// numbering context of the trunk the call came from (or of the tenant when
// there is none), and shown under the name of its account, its
// address-book entry or its display form.
//
// Stateless; control side (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/name_addr.h"

// A new name-addr "sip:<number>@<domain name>" with the chosen display name;
// nothing else of the input is carried over. An input without a number
// comes back as an unchanged copy.
name_addr put_number_into_context(int32_t domain, int32_t trunk, const name_addr& address);

// The number with the characters of the fill set dropped; unchanged when it
// holds anything but digits and fill characters, a "+" that is not the
// first character kept, or nothing to keep.
str strip_fill_chars(const str& number, const str& fill);
