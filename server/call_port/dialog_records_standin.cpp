#include "server/call_port/call_port.h"
#include "server/standin_observer_standin.h"

void call_port::take_dialog(const sip_message& invite) {
  standin_report("call_port::take_dialog", {str::str_int(port_index), invite.call_id});
}

void call_port::log_route_set(const str& tag) { standin_report("call_port::log_route_set", {str::str_int(port_index), tag}); }
