// What call routing needs of the address books and the call handler: the
// entry of a caller's number, its display text, and the provisional response
// code of a ringing leg.
//
// Stand-in until the auto attendant subsystem exists: numbers are compared
// as they stand (no global form), and the ring180 system setting alone
// decides the code. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The adrbook row of the user's own entries matching the number (columns
// number, mobile, fax), else of the domain's shared entries; 0 when none.
int32_t find_adrbook_entry(int32_t domain, int32_t user, const str& number);
// First and last name, else the company.
str adrbook_display_name(int32_t entry);
// 180 when ring180 is "true", else 183.
int32_t ringing_response_code(int32_t leg);
