// Whether every call port of the server half is free again, taken under
// srv_run_mutex: what the peer tests check once a call has ended.
//
// Header-only, for the tests alone.
#pragma once

#include <cstdint>

#include "foundation/run_mutexes.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"

inline bool every_call_port_free() {
  srv_run_mutex.lock("every_call_port_free", 1);
  bool free = true;
  for (int32_t i = 0; i < call_port_count; ++i)
    if (call_port* p = call_port_at(i); p && !p->is_free()) free = false;
  srv_run_mutex.unlock("every_call_port_free", 2);
  return free;
}
