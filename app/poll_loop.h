// The control thread's poll loop: every pass builds one poll set of all
// control-side descriptors (UDP service sockets, database and outgoing
// client connections, TCP listeners and the connections they accepted),
// waits with ctrl_run_mutex released, and hands each ready descriptor to the
// subsystem that owns it.
//
// The loop owns none of the sockets; it only decides what to wait for, the
// order of serving, and when a finished connection goes. Only the control
// thread runs it, holding ctrl_run_mutex except while it waits.
#pragma once

#include <cstdint>

class poll_set;

// Consecutive passes whose wait ended with nothing ready.
extern uint64_t idle_pass_count;

// The longest wait of a pass, in ms.
constexpr int32_t poll_loop_wait_ms = 10000;

// Connects each socket of the DNS answer pair to the other, so that the
// answer socket takes datagrams from its partner only.
void connect_dns_answer_pair();

// One pass, waiting at most wait_ms. The caller holds ctrl_run_mutex.
void poll_loop_pass(poll_set& set, int32_t wait_ms);

// The loop of run_server, entered with ctrl_run_mutex held; never returns.
[[noreturn]] void run_poll_loop(poll_set& set);
