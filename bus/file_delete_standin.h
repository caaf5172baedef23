// Control-side posts that ask the server side to delete a file or drop a
// trunk object.
//
// Stand-in until the message bus carries them: nothing is sent. A file
// deletion is still reported to the record hooks through
// after_file_deletion_posted, which the table database's owner sets at
// start-up. Tests observe the posts through the on_post_ hooks, null unless
// a test installs its own. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

void post_delete_file(int32_t domain, const str& file, bool flag);
void post_delete_trunk(const str& trunk_id);

// Reports a posted deletion of the domain's file; does nothing by default.
extern void (*after_file_deletion_posted)(int32_t domain, const str& file);

// Observers of the posts, called first; null by default.
extern void (*on_post_delete_file)(int32_t domain, const str& file);
extern void (*on_post_delete_trunk)(const str& trunk_id);
