// Account lists of star codes and service flags: does a blank-separated
// list of words ("*", number ranges "a-b", dial-string patterns) admit an
// account?
//
// Stand-in until star codes and service flags exist. Control side (reads
// the account's name from the tables).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// An empty list gives `empty_result`; "*" admits every account; otherwise
// the first word that admits the account's name gives true.
bool account_in_list(int32_t account, const str& list, bool empty_result);
