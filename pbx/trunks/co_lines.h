// CO lines: the lines of a trunk, each an account of type "colines" whose
// `id` names its row of table colines. A line is free (no `user`, no `leg`),
// seized by a user about to call out (`user` and `ts` set), or occupied by a
// call leg (`leg` set). Every change marks the line account's dialog state
// dirty so that busy lamps follow.
//
// Control side, ctrl_run_mutex held (the keep-alive timer runs the periodic
// expiry on the callback thread under the same mutex).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The account of type "colines" whose `id` names the line; 0 for none.
int32_t co_line_account(int32_t line);

// The `ts` cell of a seizure at a monotonic time: 16 hex digits.
str co_line_time_text(uint64_t monotonic_ns);

// Ends the seizure: empties `user` and `ts`; a call on the line stays.
void release_co_line(int32_t line);
// Releases the line of the account with that name in the domain, if any.
void release_co_line_of_account(int32_t domain, const str& name);
// Frees the line when its seizure is more than seize_timeout seconds old
// (an empty or malformed `ts` counts as seized at time 0); true when freed.
// Callers use it on seized lines only.
bool release_co_line_if_expired(int32_t line);
// The expiry over every seized line, from the keep-alive timer.
void process_co_lines();
// The trunk's lines as "name[:type] name[:type] ...", in row order; rows
// without a line account are left out.
void co_line_list(int32_t trunk, str& out);

// Binds the line to a new leg: `user` and `ts` emptied, `leg` set.
void seize_coline(uint32_t co_line, uint32_t leg);
// Frees every line that the leg occupied (`user`, `ts` and `leg` emptied),
// when the leg goes.
void release_co_lines_of_leg(int32_t leg);
