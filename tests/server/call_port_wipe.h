// Puts port-table slots back to the state of a freshly built record, for
// test set-up and tear-down: no hang-up, no up message, no timer left.
#pragma once

#include <new>

#include "server/call_port/port_table.h"

inline void wipe_call_port(int32_t index) {
  call_port* slot = call_port_at(index);
  if (slot == nullptr) return;
  slot->~call_port();
  new (slot) call_port();
}

inline void wipe_call_ports() {
  for (int32_t index = 0; index < call_port_count; ++index)
    if (!call_port_at(index)->is_free()) wipe_call_port(index);
  callid_ports.clear();
  pcap_recordings.clear();
}
