// The one 10 ms media clock that drives every sending leg, and the RTP
// packet writer all of a leg's own packets go through.
//
// The clock runs on the media timer queue; everything here needs
// srv_run_mutex.
#pragma once

#include <cstdint>

#include "foundation/ip_address.h"
#include "foundation/str.h"
#include "foundation/timer.h"

struct call_port;

constexpr int64_t media_clock_period_ns = 10000000;
constexpr int64_t media_clock_catch_up_ns = 40000000;  // later than this: re-synchronise

extern timer media_clock;
extern uint64_t media_clock_due;  // monotonic ns of the next tick; 0: stopped

// The clock's tick.
void next_rtp_batch();
// Arms the clock 10 ms from now unless it runs.
void restart_rtp_clock();
// The 5-second RTCP timer of a leg.
void send_rtcp_update(int32_t port_index);
// One packet's worth of media of a leg, on its packet length.
void send_rtp(call_port& leg);
// One audio packet from the leg's media source.
void send_rtp_inband(call_port& leg);
// The RTP packet writer: header, SRTP, sockets, capture and counters.
void send_rtp_inband_payload(call_port& leg, const str& payload, int payload_type);
// A finished packet of the leg out of its sockets (and by multicast), each
// copy into its capture as unprotected, stamped capture_time.
void send_rtp_datagram(call_port& leg, const str& packet, const str& unprotected, uint64_t capture_time);

// Hands a packet of the leg to its capture when it is capturing, stamped
// now or at time_ns (monotonic ns).
void pcap_add_rtp(call_port& leg, const str& packet, const ip_endpoint& from, const ip_endpoint& to);
void pcap_add_rtp(call_port& leg, const str& packet, const ip_endpoint& from, const ip_endpoint& to,
                  const uint64_t& time_ns);

// The time to arm the clock at after a tick at now, moving due on by one
// period: the due time itself when it lies ahead; now (a tick at once)
// while the clock is at most 4 periods behind, so it catches up without
// drifting; beyond that it re-synchronises to now + 10 ms instead of
// bursting. A stopped clock (due 0) starts 10 ms from now. Pure.
inline uint64_t next_clock_arm_time(uint64_t& due, uint64_t now) {
  if (due == 0) {
    due = now + media_clock_period_ns;
    return due;
  }
  due += media_clock_period_ns;
  const int64_t late = static_cast<int64_t>(due - now);
  if (late >= 0) return due;
  if (late >= -media_clock_catch_up_ns) return now;
  due = now + media_clock_period_ns;
  return now;
}
