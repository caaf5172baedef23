// Statistics counters: one per measure (packets of a protocol, calls,
// legs...), globally and per domain.
//
// This version keeps what the writers hand in (the events counted since the
// last tick and the highest recorded level); the 240-slot history joins it
// with the statistics of system maintenance. Control side, ctrl_run_mutex
// held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

class resource_usage {
 public:
  // Counts n events at a monotonic time.
  void add(int32_t n, uint64_t time);
  // Keeps the highest level recorded.
  void set_max(int32_t value, uint64_t time);

  uint32_t accumulator = 0;  // events since the last tick
  int32_t level = 0;         // highest level recorded
  int32_t last = 0;          // latest level recorded
  uint64_t last_time = 0;    // time of the latest write
};

// The global counter of that name ("sip_all", "snmp", "calls_global"...);
// a shared null counter for an unknown name.
resource_usage& global_counter(const str& name);
// The domain's counter of a kind ("calls", "legs"); created on first use.
resource_usage& domain_counter(int32_t domain, const str& name);

// The current numbers of call objects and legs, globally and for one domain.
void record_calls_legs(int32_t calls, int32_t legs);
void record_domain_calls_legs(int32_t domain, int32_t calls, int32_t legs);
