// The small account questions every subsystem asks: of which kind an
// account is, which accounts of a selection are enabled, whether a dialled
// name is an account or a number, which audio language an account's domain
// speaks, and how an administrator's duration text becomes seconds.
//
// Stateless free functions over the global tables; nothing is cached, so a
// change to a table shows at the next call. Control side only: callers hold
// ctrl_run_mutex (or run at start-up before the threads exist).
#pragma once

#include <cstdint>

#include "db/resultset.h"
#include "foundation/str.h"

class name_addr;

// "90", "10s", "5m", "2h", "1d", "1w" in seconds; a number without a
// lower-case unit letter is seconds, an empty text 0. Products beyond the
// 32-bit range saturate.
int32_t parse_duration_seconds(const str& text);

// True when the address's user part (a tel: URI's number) names no enabled
// account of the domain and is not a number of at least three characters
// (digits, one optional leading "+").
bool is_neither_account_nor_number(int32_t domain, const name_addr& address);

// lang_audio of the account's domain, else the system's language_audio,
// else "en".
str get_account_domain_audio_language(int32_t account);

// The leg's `ext` and `trunk` are both set; false for a missing leg.
bool leg_has_account_and_trunk(int32_t leg);

// Type tests: false for 0 and for a missing row; the type word compares
// exactly (case-sensitive). Extensions are tested by is_extension (lookup.h).
bool account_is_acd(int32_t account);
bool account_is_orbit(int32_t account);
bool account_is_hunt(int32_t account);
bool account_is_hoot(int32_t account);
bool account_is_callingcard(int32_t account);
bool account_is_ivrnode(int32_t account);
bool account_is_alert(int32_t account);
bool account_is_srvflag(int32_t account);
bool account_is_attendant(int32_t account);
bool account_is_conference(int32_t account);

// The accounts of `users` whose column equals the value (both columns equal
// both values), without those whose `disabled` is exactly "true". A fresh
// result set; e.g. ("domain", "3", "type", "extensions") gives the enabled
// extensions of domain 3.
resultset select_enabled_accounts(const str& column, const str& value);
resultset select_enabled_accounts2(const str& column1, const str& value1, const str& column2,
                                   const str& value2);
