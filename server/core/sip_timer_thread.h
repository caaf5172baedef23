// The SIP timer thread: it serves the SIP timer queue, on which every timer
// of the server side except the media clock runs, and the drain of the down
// queue with it, so this is where the server side's signalling work happens.
//
// The thread holds srv_run_mutex at all times except while it waits.
#pragma once

class timer_queue;
class wakeup;

// The thread's loop; called once by its entry function, never returns.
[[noreturn]] void run_kadmel_sip_timer();

// One pass of the loop over queue, by a thread that holds srv_run_mutex:
// flushes the up queue, waits until the earliest entry is due (or an earlier
// one arrives, or a signal comes) with the mutex released, and runs that
// entry when it is still the earliest. True when an entry ran.
bool sip_timer_pass(timer_queue& queue, wakeup& waiter);
