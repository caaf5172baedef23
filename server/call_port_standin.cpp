#include "server/call_port_standin.h"

call_port* call_port_at(int32_t index) {
  static call_port* table = new call_port[call_port_count];
  if (index < 0 || index >= call_port_count) return nullptr;
  return &table[index];
}

namespace {

int32_t allocation_cursor = 0;

}  // namespace

void (*send_invite_observer)(int32_t index) = nullptr;

int32_t allocate_call_port(const str& call_id, const str& from_tag) {
  for (int32_t n = 0; n < call_port_count; ++n) {
    int32_t i = (allocation_cursor + n) % call_port_count;
    call_port* slot = call_port_at(i);
    if (slot->index >= 0) continue;
    *slot = call_port();
    slot->index = i;
    slot->call_id = call_id;
    slot->from_tag = from_tag;
    allocation_cursor = (i + 1) % call_port_count;
    return i;
  }
  return -1;
}

void release_call_port(int32_t index) {
  call_port* slot = call_port_at(index);
  if (slot) *slot = call_port();
}

void set_port_state(int32_t index, int32_t code, const str& reason) {
  call_port* slot = call_port_at(index);
  if (!slot || slot->index < 0) return;
  bool first = slot->state_code == 0;
  slot->state_code = code;
  slot->state_reason = reason;
  if (first && code >= 100 && code < 200 && send_invite_observer) send_invite_observer(index);
}
