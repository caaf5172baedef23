// The SIP DNS thread: waits on the resolver's sockets and hands every
// datagram to the resolver.
//
// The thread's entry function (app/) opens resolver_socket4 and
// resolver_socket6 before it runs the loop; the loop holds srv_run_mutex
// except while it waits. Besides these two sockets the loop polls the
// sockets that each request opens for itself, and a wake-up pipe through
// which a new request makes it collect them again.
#pragma once

#include "foundation/udp_socket.h"

class poll_set;

// The thread's own sockets (IPv4 on 0.0.0.0, IPv6 on ::); a query leaves
// from them only when its request could not open sockets of its own. Closed
// ones are not polled.
extern udp_socket resolver_socket4;
extern udp_socket resolver_socket6;

// The SIP DNS thread's loop; never returns.
void run_kadmel_sip();

// One pass of the loop: collect the descriptors, wait up to timeout_ms with
// srv_run_mutex released, and hand what arrived to the resolver. The caller
// holds srv_run_mutex. Gives the wait's result (ready slots, 0 on time-out,
// -1 on error with its errno in *error when given).
int sip_dns_pass(poll_set& set, int timeout_ms, int* error = nullptr);
