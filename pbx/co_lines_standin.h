// The periodic processing of the CO lines of the trunks.
//
// Also the seizure of a line by a call leg.
//
// Stand-in until the trunks exist: no seizure expires; only the profiling
// scope is opened. Callback thread, ctrl_run_mutex held.
#pragma once

#include <cstdint>

void process_co_lines();
// Frees a seized CO line: empties its `user` and `ts`.
void co_line_release(int32_t coline);

// Releases the line when its seizure is older than seize_timeout and answers
// true; the stand-in lets no seizure expire.
bool release_co_line_if_expired(int32_t co_line);
// Attaches the CO line to the leg: the line's leg cell names it.
void seize_coline(uint32_t co_line, uint32_t leg);
