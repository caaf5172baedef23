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

void (*call_port_allocate_observer)(int32_t index) = nullptr;
void (*call_port_hangup_observer)(int32_t index, const str& reason) = nullptr;
void (*call_port_release_observer)(int32_t index) = nullptr;

void call_port::allocate_ports() {
  if (call_port_allocate_observer) call_port_allocate_observer(port_index);
}

void call_port::send_hangup(const str& reason) {
  if (call_port_hangup_observer) call_port_hangup_observer(port_index, reason);
}

void call_port::timeout_release(int32_t index) {
  if (index < 0 || index >= call_port_count) return;
  if (call_port_release_observer) call_port_release_observer(index);
}
