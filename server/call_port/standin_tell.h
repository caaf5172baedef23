// Hands a stand-in leg action to call_port_action_observer (tests only).
#pragma once

#include "server/call_port/call_port.h"
#include "server/call_port/signalling_standin.h"

inline void standin_tell(const call_port& port, const str& action) {
  if (call_port_action_observer) call_port_action_observer(port.port_index, action);
}
