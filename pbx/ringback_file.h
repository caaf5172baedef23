// The ring-back a caller hears while an account's phones ring: the
// account's `rb` (only while the account is in a connected call), then the
// domain's `rbb` (likewise), then the account's `rf`, then the domain's
// `rb`, else "$t/ringback.wav". A cell names an `audiofiles` row by number
// or a file directly; it counts only when that file exists and is not
// empty. Folder macros are left for the player.
//
// Control side, ctrl_run_mutex held; reads tables and the file system.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Never empty.
str get_ringback_file(int32_t account);
