// Automatic recording of calls: whether the settings of an account and its
// domain want a call recorded, and the start of one leg's recording (file
// name, the leg's recordings list, the request to the server side and the
// account's web clients told).
//
// Names built from what callers send (their numbers, Call-IDs, client
// matter codes) never leave the recordings folder: such values lose path
// separators, ".." and control characters, and a name that still does not
// lie under "recordings/" is not recorded.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// account_column names a column of the account's type table (extensions,
// acds, hunts): "true" or "false" there decides; anything else defers to the
// domain's domain_column. Never true where the domain does not allow
// recording (rec_enabled, else the system's rec_default_enabled).
bool should_record_call(int32_t account, const str& account_column, int32_t domain, const str& domain_column);

// direction: "i" when the account receives the call, "o" when it places it.
// user: the account whose name fills $x (0 for none). announce: play the
// domain's recording announcement when it has one.
void start_call_recording(int32_t cobj, int32_t leg, int32_t account, const str& direction, int32_t user,
                          bool announce);

// What a caller-given value may put into a file name: the text without "/",
// "\", ".." and control characters.
str recording_name_part(const str& value);
// True when the name is a relative path under "recordings/" with no ".."
// step and no backslash.
bool recording_path_is_safe(const str& name);
