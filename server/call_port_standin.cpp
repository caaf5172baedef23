#include "server/call_port_standin.h"

call_port* call_port_at(int32_t index) {
  static call_port* table = new call_port[call_port_count];
  if (index < 0 || index >= call_port_count) return nullptr;
  return &table[index];
}

void call_port::add_listener(int32_t index) {
  if (index >= 0 && index < call_port_count) listeners.insert(index);
}

void call_port::remove_listener(int32_t index) { listeners.erase(index); }
