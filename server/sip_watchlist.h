// The SIP watch list: addresses whose SIP traffic is logged in full.
//
// The list is the setting log_sip_watchlist (blank-separated addresses),
// parsed again whenever its text changes. Control side.
#pragma once

#include "foundation/str.h"

// True when the raw address equals one of the watch list's addresses.
bool sip_watchlist_match(const str& address);
