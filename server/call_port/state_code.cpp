// set_port_state: the steps of state_code.h applied to the record, by the
// record or by its port index. Server side, srv_run_mutex held.
#include "server/call_port/call_port.h"
#include "server/call_port/incoming_requests.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/call_port/state_code.h"

void set_port_state(call_port& port, int32_t code, const str& reason) { apply_state_code(port, code, reason); }

void set_port_state(int32_t index, int32_t code, const str& reason) {
  call_port* slot = call_port_at(index);
  if (slot == nullptr || slot->is_free()) return;
  set_port_state(*slot, code, reason);
}
