// The check for calls that outlived the longest call duration allowed.
//
// Stand-in until that share of call control exists: no call is checked; the
// run goes to an observer that tests install (null in the program).
// Control side, ctrl_run_mutex held.
#pragma once

extern void (*expired_calls_check_observer)();

void check_expired_calls();
