#include "server/call_port/call_port.h"
#include "server/call_port/signalling_standin.h"
#include "server/standin_observer_standin.h"


void call_port::process_invite_response(sip_message& response) {
  if (call_port_action_observer)
    call_port_action_observer(port_index, str("process_invite_response ") + str::str_int(response.status));
}

void call_port::clear_pending_request(const sip_message&) { last_request.clear(); }
