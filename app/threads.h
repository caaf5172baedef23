// The process's threads. The two big mutexes the threads hold
// (ctrl_run_mutex for the control side, srv_run_mutex for the server side)
// are in foundation/run_mutexes.h; the queues between the halves are in
// bus/soap_queues.h.
#pragma once

#include "foundation/run_mutexes.h"

class timer_queue;
class wakeup;

// Thread entries; each ignores its argument and never returns.
void* rtp_thread_main(void* unused);         // media
void* sip_thread_main(void* unused);         // SIP DNS
void* sip_timer_thread_main(void* unused);   // SIP timer
void* cthread_func(void* unused);            // callback
void* logging_thread_main(void* unused);     // logging

// One pass of the callback thread, which holds ctrl_run_mutex: flushes the
// down queue, sleeps until the queue's earliest entry is due (or an earlier
// one arrives) with the mutex released, and runs that entry when it is still
// the earliest. True when an entry ran.
bool cthread_pass(timer_queue& queue, wakeup& waiter);
