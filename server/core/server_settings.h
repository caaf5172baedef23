// The server side's own copy of the system settings, numbered as in
// bus/setting_numbers.h. It is filled only by the setting messages (kind 60)
// that the control side sends for every setting at start-up and after every
// change; there are no defaults here, and every value is empty until its
// message has been handled. The end marker "finished" says the copy is
// complete; from then on a change of a setting that the server keeps derived
// state for (the codec list, the multicast sockets, the address replacement
// list) rebuilds that state.
//
// Server side: every reader and soap_setting hold srv_run_mutex.
#pragma once

#include "foundation/str.h"

// The setting of that number; empty outside 0-422. The caller holds
// srv_run_mutex and not ctrl_run_mutex (a failed check is reported only).
str srv_read_registry(int index);

// True once the end marker has been handled.
bool srv_settings_complete();

// Handler of kind 60: one setting by name, or the end marker.
void soap_setting(const str& payload);
