#include "server/call_port/standin_tell.h"

void call_port::update_session() { standin_tell(*this, str("update_session")); }
#include "server/call_port/call_port.h"
#include "server/standin_observer_standin.h"

void call_port::apply_answer() { standin_report("call_port::apply_answer", {str::str_int(port_index)}); }

void call_port::answer_with_sdp(const sip_message& request) {
  standin_report("call_port::answer_with_sdp", {str::str_int(port_index), request.method});
}

void call_port::set_sdp_role() { local_sdp.type = oa_state == 3 ? str("offer") : str(); }
