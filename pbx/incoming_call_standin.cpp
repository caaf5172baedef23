#include "pbx/incoming_call_standin.h"

void (*route_user_call_observer)(const incoming_call_info& call) = nullptr;

void route_user_call(incoming_call_info& call) {
  if (route_user_call_observer) route_user_call_observer(call);
}
