#include "server/call_port/port_table.h"
#include "server/call_port/standin_tell.h"

void set_port_state(call_port& port, int32_t code, const str& reason) {
  if ((port.state_code >= 200 && code < 200) || port.state_code >= 300) return;
  if (code > 1000) {
    code -= 1000;
    port.cancel_elsewhere = true;
  }
  const bool changed = code != port.state_code;
  port.state_code = code;
  port.sig_text_2 = reason;
  if (changed) standin_tell(port, str::format("state %d %s", fmt_int(code), fmt_str(reason)));
}

void set_port_state(int32_t index, int32_t code, const str& reason) {
  call_port* slot = call_port_at(index);
  if (slot == nullptr || slot->is_free()) return;
  const bool first = slot->state_code == 0;
  slot->state_code = code;
  slot->sig_text_2 = reason;
  if (first && code >= 100 && code < 200 && send_invite_observer) send_invite_observer(index);
}
