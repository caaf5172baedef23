// The two big mutexes of the process, one per half.
//
// ctrl_run_mutex guards the control side (control thread and callback
// thread), srv_run_mutex the server side (SIP DNS, SIP timer and media
// threads). Both are process-wide objects usable before main runs; any
// thread may take them, outermost in the lock order. They live here because
// every layer checks its callers against them; the threads that hold them
// are started by the program.
#pragma once

#include "foundation/mutex.h"

extern mutex ctrl_run_mutex;
extern mutex srv_run_mutex;
