// The process's threads, the two big mutexes of its halves, and the queue of
// messages the server side posts up to the control side.
//
// ctrl_run_mutex guards the control side (control thread and callback
// thread), srv_run_mutex the server side (SIP DNS, SIP timer and media
// threads). Both are process-wide objects usable before main runs; any
// thread may take them, outermost in the lock order.
//
// up_queue is appended to by the server threads and drained by tellmar_soap
// on the callback thread; every access holds up_queue_mutex, and the drain
// takes it after ctrl_run_mutex, never the other way round.
#pragma once

#include <cstdint>
#include <list>

#include "foundation/mutex.h"
#include "foundation/str.h"

class timer_queue;
class wakeup;

extern mutex ctrl_run_mutex;
extern mutex srv_run_mutex;

extern std::list<str> up_queue;  // complete messages, oldest first; private copies
extern mutex up_queue_mutex;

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

// Control timer callback: hands every message of up_queue to the bus, those
// appended meanwhile included. Runs on the callback thread with
// ctrl_run_mutex held.
void tellmar_soap();

// Where tellmar_soap hands each message; the bus by default.
extern void (*up_message_handler)(const str& message);

// Messages waiting in up_queue; any thread.
int32_t ctrl_queue_size();
