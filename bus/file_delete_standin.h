// Control-side post that asks the server side to delete a file.
//
// Stand-in until the message bus carries it: nothing is sent. The
// deletion is still reported to the record hooks through
// after_file_deletion_posted, which the table database's owner sets at
// start-up. Tests observe the post through on_post_delete_file, null unless
// a test installs its own. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

void post_delete_file(int32_t domain, const str& file, bool flag);

// Reports a posted deletion of the domain's file; does nothing by default.
extern void (*after_file_deletion_posted)(int32_t domain, const str& file);

// Observer of the post, called first; null by default.
extern void (*on_post_delete_file)(int32_t domain, const str& file);
