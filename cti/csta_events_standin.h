// Events to the CSTA monitors of an account when its do-not-disturb or
// forwarding settings change, and when a message played on a call ends.
//
// Stand-in until the CSTA server exists: nothing is sent; the end of a
// message goes to an observer that tests install (null in the program).
// Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

void csta_dnd_event(int32_t domain, int32_t account, const str& setting, const str& value);

// The end of the message played on the call, for the monitors of an IVR
// node that owns it.
void csta_send_stop_event(int32_t cobj);
extern void (*csta_stop_event_observer)(int32_t cobj);
