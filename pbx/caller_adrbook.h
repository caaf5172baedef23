// Callers an ACD remembers: each caller not yet in the account's or the
// domain's address book gets an entry with the caller's global number and
// name, expiring after a number of days; a sweep deletes expired entries.
//
// Expiry dates are "yyyymmdd" in the system's time zone, so they sort like
// the dates. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The entry of the caller of the call object: found by number, mobile or
// fax in the account's book (account not 0), else the domain's shared book,
// else created. 0 when the caller has no number. days <= 0: no expiry.
uint32_t add_caller_to_address_book(uint32_t cobj, uint32_t account, uint32_t domain, int32_t days);

// Deletes up to 10 entries of the account's book (account 0: of the whole
// domain) whose expiry lies before today; answers today's date.
str expire_caller_address_book(uint32_t account, uint32_t domain, const str& previous_day);
