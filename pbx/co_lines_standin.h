// The periodic processing of the CO lines of the trunks.
//
// Stand-in until the trunks exist: no seizure expires; only the profiling
// scope is opened. Callback thread, ctrl_run_mutex held.
#pragma once

void process_co_lines();
