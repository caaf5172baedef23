// Sending an account's current dialog state to one dialog subscription.
//
// Stand-in until presence exists: nothing is computed or sent; each call
// goes to an observer that tests install (null in the program). Control side
// only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

extern void (*dialog_notify_observer)(int32_t account, int32_t registration);

void notify_dialog_state(int32_t account, int32_t registration);
