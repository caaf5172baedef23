// The two queues between the halves: the down queue carries messages from
// the control side to the server side, the up queue the other way.
//
// Posting appends a copy under the queue's own mutex. The down queue is
// scheduled only by kadmel_flush (the control loops call it at the top of
// every pass), so a pass's posts cost one later wake-up of the SIP timer
// thread; an up post arms the control side's drain at once. Each drain runs
// as a timer callback on the receiving side's timer thread, with that side's
// big mutex held, and hands the messages one at a time, in posting order, to
// that side's dispatcher; the queue mutex is never held while a message is
// handled, so a handler may post.
//
// Lock order: a big mutex before a queue mutex, never the reverse; the two
// queue mutexes are never held together.
#pragma once

#include <cstddef>

#include "foundation/str.h"

// Control side (ctrl_run_mutex held, or main before any thread exists).
void kadmel_post(const str& message);
void kadmel_flush();

// Server side (srv_run_mutex held).
void out_post(const str& message);

// Test seams: see every message as it is posted (it is queued all the same).
// Null in the program.
extern void (*kadmel_post_observer)(const str& message);
extern void (*out_post_observer)(const str& message);
void out_flush();

// The drains, run as timer callbacks: kadmel_soap on the SIP timer queue
// with srv_run_mutex held, tellmar_soap on the control timer queue with
// ctrl_run_mutex held.
void kadmel_soap();
void tellmar_soap();

// Messages waiting, for the statistics srv_queue and ctrl_queue; advisory,
// read without the lock.
size_t down_queue_length();
size_t up_queue_length();

// The dispatchers the drains hand messages to; installed at start-up by the
// program (the server side's kadmel_dispatch, the control side's
// process_soap). A null dispatcher drops the message.
extern bool (*down_dispatcher)(const str& message);
extern void (*up_dispatcher)(const str& message);
