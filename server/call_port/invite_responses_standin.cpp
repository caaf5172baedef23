#include "server/call_port/call_port.h"
#include "server/call_port/signalling_standin.h"
#include "server/standin_observer_standin.h"

void process_port_response(call_port& port, sip_message& response) {
  standin_report("process_port_response", {str::str_int(port.port_index), str::str_int(response.status)});
}
