#include "pbx/incoming_call_standin.h"

void (*authenticate_incoming_call_observer)(const incoming_call_info& call) = nullptr;

void authenticate_incoming_call(incoming_call_info& call) {
  if (authenticate_incoming_call_observer) authenticate_incoming_call_observer(call);
}
