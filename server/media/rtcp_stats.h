// Reception statistics of the RTP stream a call leg receives, as its RTCP
// report block gives them (RFC 3550 A.1, A.3, A.8): the extended highest
// sequence number, the packets expected and received since the first one
// (cumulative lost), the loss of the interval since the last report
// (fraction lost), and the interarrival jitter in time-stamp units.
//
// Kept apart from the leg's frame counters: rx_lost counts the 10 ms frames
// the leg had to fill with silence while sending, which says nothing about
// the packets the network lost.
//
// A value inside the call_port record, touched by the RTP reception and the
// RTCP reports with srv_run_mutex held; no allocation.
#pragma once

#include <cstdint>

struct rtcp_reception {
  static constexpr uint32_t max_dropout = 3000;  // a jump forward up to this is loss
  static constexpr uint32_t max_misorder = 100;  // a step back up to this is a late packet

  bool started = false;        // a packet has been counted since the last reset
  uint16_t max_seq = 0;        // highest sequence number seen
  uint32_t cycles = 0;         // sequence number wraps, shifted left 16
  uint32_t base_seq = 0;       // first sequence number of the stream
  uint32_t bad_seq = 0x10000;  // the number after a large jump; 0x10000 none
  uint32_t received = 0;       // packets counted
  uint32_t expected_prior = 0; // at the last report
  uint32_t received_prior = 0;
  bool transit_known = false;
  int32_t transit = 0;         // arrival minus time stamp of the last jitter sample
  uint32_t jitter = 0;         // estimate times 16, time-stamp units

  void reset() { *this = rtcp_reception(); }

  // One accepted packet: its sequence number and, when jitter_sample is
  // set, its time stamp and arrival time in the stream's time-stamp units.
  void add(uint16_t sequence, uint32_t timestamp, uint32_t arrival, bool jitter_sample) {
    if (!started) {
      restart(sequence);
    } else {
      const uint16_t delta = static_cast<uint16_t>(sequence - max_seq);
      if (delta < max_dropout) {
        if (sequence < max_seq) cycles += 0x10000;
        max_seq = sequence;
      } else if (delta <= 0x10000 - max_misorder) {
        // A large jump: the peer restarted its numbering when the next
        // packet follows on; until then the packet is not counted.
        if (sequence != bad_seq) {
          bad_seq = (sequence + 1u) & 0xFFFFu;
          return;
        }
        restart(sequence);
      }
      // else a duplicate or late packet: counted, the highest number stays.
    }
    received += 1;
    if (!jitter_sample) return;
    const int32_t now_transit = static_cast<int32_t>(arrival - timestamp);
    if (transit_known) {
      int32_t d = now_transit - transit;
      if (d < 0) d = -d;
      jitter += static_cast<uint32_t>(d) - ((jitter + 8) >> 4);
    }
    transit = now_transit;
    transit_known = true;
  }

  uint32_t extended_max() const { return cycles + max_seq; }
  uint32_t expected() const { return started ? extended_max() - base_seq + 1 : 0; }

  // Expected minus received, held in the 24 signed bits of the report.
  int32_t cumulative_lost() const {
    const int64_t lost = static_cast<int64_t>(expected()) - static_cast<int64_t>(received);
    if (lost > 0x7FFFFF) return 0x7FFFFF;
    if (lost < -0x800000) return -0x800000;
    return static_cast<int32_t>(lost);
  }

  // The loss of the interval since the previous call, in 256ths; starts
  // the next interval.
  uint8_t take_fraction_lost() {
    const uint32_t expected_now = expected();
    const uint32_t expected_interval = expected_now - expected_prior;
    const uint32_t received_interval = received - received_prior;
    expected_prior = expected_now;
    received_prior = received;
    if (expected_interval == 0 || received_interval >= expected_interval) return 0;
    const uint64_t lost_interval = expected_interval - received_interval;
    return static_cast<uint8_t>((lost_interval << 8) / expected_interval);
  }

  // The jitter of the report block, in time-stamp units.
  uint32_t jitter_units() const { return jitter >> 4; }

 private:
  void restart(uint16_t sequence) {
    started = true;
    max_seq = sequence;
    cycles = 0;
    base_seq = sequence;
    bad_seq = 0x10000;
    received = 0;
    expected_prior = 0;
    received_prior = 0;
  }
};
