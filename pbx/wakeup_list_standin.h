// Wake-up and callback calls waiting to be placed (loaded at start by
// load_wakeup_list).
//
// Callback thread, ctrl_run_mutex held.
#pragma once

// Places the calls that are due.
void process_wakeup_list();
