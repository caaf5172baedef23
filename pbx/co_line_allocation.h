// Which CO line a call on a trunk holds. A trunk with rows in `colines` lets
// a call use it only on one of those lines: the line the calling user has
// seized, else the first free line that the call's direction may use (an
// incoming call may pick a line by a URI parameter). When none is left, the
// trunk can have a notice sent that all its lines are busy.
//
// The line is only chosen here; the caller occupies it within the same
// ctrl_run_mutex section, so two calls cannot be given the same free line.
// Control side (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/name_addr.h"
#include "foundation/str.h"
#include "foundation/uri.h"

// excluded: the line type the call may not use ("i" for outgoing calls, "o"
// for incoming ones). Answers true with co_line 0 when the trunk has no CO
// lines, true with the line's row id when one is available, false with
// co_line 0 when none is (after the busy notice, when the trunk's
// send_email is "true"). Outgoing calls pass empty URIs.
bool allocate_co_line(int32_t trunk, const str& excluded, int32_t& co_line, int32_t user, const uri& destination,
                      const name_addr& to, const name_addr& contact);
