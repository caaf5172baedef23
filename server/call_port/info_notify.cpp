// Requests a leg sends within its dialog without a session description:
// DTMF, advice of charge and text as INFO, and NOTIFY of an event.
#include "server/call_port/call_port.h"
#include "server/call_port/info_notify.h"

namespace {

const str type_dtmf_relay("application/dtmf-relay");
const str type_aoc("application/vnd.etsi.aoc+xml");
const str type_text("text/plain");

}  // namespace

void call_port::send_info_dtmf(int8_t event) { send_info(type_dtmf_relay, dtmf_info_body(event)); }

void call_port::send_info_aoc(const str& body) { send_info(type_aoc, body); }

void call_port::send_info_text(const str& body) { send_info(type_text, body); }

void call_port::send_info(const str& content_type, const str& body) {
  sip_message info(method_info, local_party, remote_party, call_id, method_info);
  info.bodies.emplace_back(body, content_type);
  send_request(info);
}

void call_port::send_notify_event(const str& event) {
  sip_message notify(method_notify, local_party, remote_party, call_id, method_notify);
  notify.set_header(header_event, str(), event);
  send_request(notify);
}
