#include "server/call_port/responses_standin.h"

#include "bus/setting_numbers.h"
#include "foundation/program_info.h"
#include "server/call_port/call_port.h"
#include "server/call_port/signalling_standin.h"
#include "server/call_port/standin_tell.h"
#include "server/core/server_settings.h"
#include "server/standin_observer_standin.h"





void call_port::receive_cancel(const sip_message& cancel) {
  standin_report("call_port::receive_cancel", {str::str_int(port_index), str::str_unsigned(cancel.cseq)});
}

void call_port::answer_prack(const sip_message& prack) {
  standin_report("call_port::answer_prack", {str::str_int(port_index), str::str_unsigned(prack.cseq)});
}

void call_port::answer_ok(const sip_message& request) {
  standin_report("call_port::answer_ok", {str::str_int(port_index), request.method});
}

void call_port::answer_request(int32_t code, const str& reason, uint32_t cseq, const str& method,
                               const str& header_name, const str& header_value) {
  standin_tell(*this, str::format("answer %d %s %s %s", fmt_int(code), fmt_str(str::str_unsigned(cseq)), fmt_str(method),
                                  fmt_str(reason)));
  standin_report("call_port::answer_request", {str::str_int(port_index), str::str_int(code), reason,
                                               str::str_unsigned(cseq), method, header_name, header_value});
}

void call_port::send_invite_response(int32_t code, const str& reason) {
  standin_report("send_invite_response", {str::str_int(port_index), str::str_int(code), reason});
}

bool call_port::matches_pending(const sip_message& message) {
  auto same = [&](const sip_message& stored) {
    return !stored.is_empty() && stored.cseq == message.cseq && stored.cseq_method == message.cseq_method &&
           name_addr(stored.from).tag() == name_addr(message.from).tag();
  };
  return same(last_invite) || same(last_request);
}

void call_port::set_response_contact(sip_message& response, const sip_message& request) {
  set_request_contact(response, name_addr(request.to).get_uri().user_or_number());
}
