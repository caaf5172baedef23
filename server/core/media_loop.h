// The media thread's loop: each pass polls the media sockets of every call
// leg, of the RTP receive streams and of the multicast senders, or sleeps on
// the media timer queue when there are none; runs at most one due media
// timer; reads every readable socket once and hands each datagram to the
// handler of its socket (the STUN check first on a leg's RTP sockets, the
// relay for pass-through streams). The CPU meter is fed around every wait.
//
// The media thread holds srv_run_mutex at all times except while it waits.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/poll_set.h"
#include "foundation/timer.h"

constexpr int media_receive_size = 65536;  // a longer datagram is cut

// What the loop keeps from pass to pass.
struct media_loop {
  uint64_t previous_end = 0;  // monotonic ns when the last wait ended
  uint64_t wait_start = 0;    // monotonic ns written by the timer queue's delay query
  uint64_t wait_end = 0;      // monotonic ns after the wait; the receive time of the pass
  poll_set set;
  wakeup sleeper;             // used only while the poll set is empty
  uint32_t timer_id = 0;      // sequence of the earliest media timer at the delay query
  std::vector<char> buffer = std::vector<char>(media_receive_size);
  std::vector<int32_t> leg_indexes;  // the legs of a pass, kept so that a pass allocates nothing
};

class udp_socket;
struct call_port;

// The read of a leg's readable RTP socket (rtp4 or rtp6): one datagram,
// given to the STUN check (unless the leg relays in proxy mode) and then to
// the leg. False when the STUN check ends the leg's turn. The caller holds
// srv_run_mutex.
bool read_leg_rtp(media_loop& loop, call_port& leg, udp_socket& rtp, uint64_t time);

// One pass; the caller holds srv_run_mutex, which the pass releases only
// while it waits.
void media_loop_pass(media_loop& loop);

// Body of the media thread; never returns.
[[noreturn]] void run_kadmel_rtp();
