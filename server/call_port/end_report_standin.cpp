#include "server/call_port/call_port.h"
#include "server/standin_observer_standin.h"

void call_port::record_talk_time() { standin_report("call_port::record_talk_time", {str::str_int(port_index)}); }

str call_port::vq_session_report() const { return str(); }
void call_port::receive_bye(const sip_message& bye) {
  standin_report("call_port::receive_bye", {str::str_int(port_index), str::str_unsigned(bye.cseq)});
}
