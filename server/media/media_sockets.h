// The even/odd RTP and RTCP port pair of a call leg: port numbers from a
// range through shuffled per-range pools, bound to the media bind
// addresses. call_port::allocate_ports (call_port.h) opens a leg's pair.
//
// The pools and the bind addresses live as long as the process and are
// used on the server threads under srv_run_mutex, without a lock of their
// own.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "foundation/str.h"

// Every even port of [begin, end) in random order, handed out round-robin.
struct rtp_port_pool {
  int32_t begin = 0;
  int32_t end = 0;
  std::list<int32_t> ports;

  rtp_port_pool(int32_t range_begin, int32_t range_end);
  bool matches(int32_t range_begin, int32_t range_end) const {
    return begin == range_begin && end == range_end;
  }
  // The next port, which moves to the back; 0 when the pool is empty.
  int32_t next_port();
};

extern std::list<rtp_port_pool> rtp_port_pools;
extern str media_bind4;  // binary bind addresses, 4 and 16 bytes once set
extern str media_bind6;

// An even port of the range (0 bounds take the settings, then the defaults
// 49152-57344); 0 only when the range holds no even port.
int32_t pick_rtp_port(int32_t begin, int32_t end);
