// The process's threads and the two big mutexes of its halves.
//
// ctrl_run_mutex guards the control side (control thread and callback
// thread), srv_run_mutex the server side (SIP DNS, SIP timer and media
// threads). Both are process-wide objects usable before main runs; any
// thread may take them, outermost in the lock order.
#pragma once

#include "foundation/mutex.h"

extern mutex ctrl_run_mutex;
extern mutex srv_run_mutex;
