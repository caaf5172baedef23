#include "server/transport/response_routing_standin.h"

void (*travel_backward_observer)(const sip_message& response) = nullptr;

void travel_backward(sip_message& response) {
  if (travel_backward_observer) travel_backward_observer(response);
}
