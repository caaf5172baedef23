// Response routing: delivers a SIP response, received or made locally, to
// whatever on the server side waits for it.
//
// Stand-in until response routing exists: the response is dropped in the
// program; tests set travel_backward_observer to see it. Server side,
// srv_run_mutex held.
#pragma once

#include "server/sip/sip_message.h"

void travel_backward(sip_message& response);

extern void (*travel_backward_observer)(const sip_message& response);
