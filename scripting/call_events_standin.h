// Call events for the scripts: the system object's emit function called with
// an event name ("call-received", "call-missed", "cdr", ...) and what
// describes the call.
//
// Stand-in until the script engine exists: no script runs; each event goes
// to an observer that tests install (null in the program). Control side,
// ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

extern void (*call_event_observer)(const str& event, int32_t cobj, int32_t leg, int32_t account);
extern void (*cdr_event_observer)(int32_t domain, int32_t cdr_row);

void emit_call_event(const str& event, int32_t cobj, int32_t leg, int32_t account);
void emit_cdr_event(int32_t domain, int32_t cdr_row);
