#include "server/call_port/standin_tell.h"
#include "server/standin_observer_standin.h"

void process_port_request(call_port& port, const str& request, bool replay) {
  standin_tell(port, str(replay ? "replay " : "request ") + request);
}

void process_port_request(call_port& port, sip_message& request, bool replay) {
  standin_report("process_port_request",
                 {str::str_int(port.port_index), request.method, str(replay ? "true" : "false"), request.to.tag()});
}
