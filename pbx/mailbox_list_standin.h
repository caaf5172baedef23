// Scanning one account's voicemail messages: the list of its messages and
// the counts by state (new, old, urgent, private). A message whose audio
// file never got content and that is older than an hour is deleted on the
// way.
//
// Stand-in until the mailbox subsystem exists: counts as described, the list
// is the ids of the counted messages, blank-separated. Control side only
// (start-up, or ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

void mailbox_message_list(str& list, int32_t account, int32_t& new_count, int32_t& old_count,
                          int32_t& new_urgent, int32_t& old_urgent, int32_t& new_private,
                          int32_t& old_private);
