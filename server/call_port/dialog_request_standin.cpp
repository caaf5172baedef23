// Stand-ins of the request side of a call leg that the responses to its
// INVITE call before that side is wired: the dialog record is not kept and
// no BYE goes out; tests see the calls through standin_observer.
#include "server/call_port/call_port.h"
#include "server/standin_observer_standin.h"

void call_port::update_dialog_record(sip_message& message) {
  standin_report("call_port::update_dialog_record", {str::str_int(port_index), str::str_int(message.status)});
}

void call_port::send_bye(const str& tag) {
  standin_report("call_port::send_bye", {str::str_int(port_index), tag});
}
