// The periodic processing of the CO lines of the trunks.
//
// Stand-in until the trunks exist: no seizure expires; only the profiling
// scope is opened. Callback thread, ctrl_run_mutex held.
#pragma once

#include <cstdint>

void process_co_lines();
// Frees a seized CO line: empties its `user` and `ts`.
void co_line_release(int32_t coline);
