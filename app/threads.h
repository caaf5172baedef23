// The process's threads and the queue of messages the server side posts up
// to the control side. The two big mutexes the threads hold (ctrl_run_mutex
// for the control side, srv_run_mutex for the server side) are in
// foundation/run_mutexes.h.
//
// up_queue is appended to by the server threads and drained by tellmar_soap
// on the callback thread; every access holds up_queue_mutex, and the drain
// takes it after ctrl_run_mutex, never the other way round.
#pragma once

#include <cstdint>
#include <list>

#include "foundation/mutex.h"
#include "foundation/run_mutexes.h"
#include "foundation/str.h"

class timer_queue;
class wakeup;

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
