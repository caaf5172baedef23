// The User-Agent value, and the leg's responses, CANCEL and PRACK: the
// steps of responses.h on the record.
#include "server/call_port/responses.h"

#include "bus/setting_numbers.h"
#include "foundation/program_info.h"
#include "server/call_port/call_port.h"
#include "server/core/server_settings.h"

str user_agent_value() {
  str product = srv_read_registry(reg_app_ua);
  if (product.empty()) product = str("Brixa-PBX");
  return str::format("%s/%s", fmt_str(product), fmt_cstring(tellmar_version));
}

void call_port::receive_cancel(const sip_message& cancel) {
  receive_cancel_on(*this, cancel);
  end_reported = true;
}

void call_port::answer_prack(const sip_message& prack) { answer_prack_on(*this, prack); }

void call_port::answer_ok(const sip_message& request) { answer_ok_on(*this, request); }

void call_port::answer_request(int32_t code, const str& reason, uint32_t cseq, const str& method,
                               const str& header_name, const str& header_value) {
  answer_request_on(*this, code, reason, cseq, method, header_name, header_value);
}

bool call_port::matches_pending(const sip_message& response) { return matches_pending_on(*this, response); }

void call_port::set_response_contact(sip_message& response, const sip_message& request) {
  set_response_contact_on(*this, response, request);
}
