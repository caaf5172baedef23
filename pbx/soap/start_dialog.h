// The paging leg's start-dialog request, which needs the domain's longest
// call duration.
//
// Control side (ctrl_run_mutex held); only appends to the down queue.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// media_target is "ip:" and the paging account's ip column; display and
// codec are the account's display and codec columns.
void post_start_multicast_dialog(int32_t domain_id, const str& call_id, const str& media_target,
                                 const str& display, const str& codec);
