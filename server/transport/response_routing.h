// Response routing: delivers a received or locally made SIP response to
// whatever waits for it: a trunk's registration or keep-alive, the control
// side for a MESSAGE, or the call leg that sent the request, which it also
// ends when an initial INVITE failed, a CANCEL got no answer or a BYE was
// answered. SIP timer thread, srv_run_mutex held.
#pragma once

#include "server/sip/sip_message.h"

void travel_backward(sip_message& response);
// Test seam: when set, takes the place of travel_backward. Null in the
// program.
extern void (*travel_backward_observer)(const sip_message& response);
