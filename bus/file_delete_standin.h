// Control-side post that asks the server side to drop a trunk object.
//
// Stand-in until the message bus carries it: nothing is sent. Tests observe
// the post through on_post_delete_trunk, null unless a test installs its
// own. Control side only (ctrl_run_mutex held). File deletions are posted
// by post_delete_file (bus/post_media.h).
#pragma once

#include "bus/post_media.h"
#include "foundation/str.h"

void post_delete_trunk(const str& trunk_id);

// Observer of the post, called first; null by default.
extern void (*on_post_delete_trunk)(const str& trunk_id);
