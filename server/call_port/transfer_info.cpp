#include "server/call_port/transfer_info.h"

#include "foundation/log.h"
#include "foundation/text_constants.h"
#include "server/call_port/call_port.h"
#include "server/core/call_events.h"
#include "server/core/recording_messages.h"

namespace {

const str blanks_and_line_ends(" \t\r\n");
constexpr int8_t other_key = 16;

bool all_digits(const str& text) {
  for (int32_t i = 0; i < text.length(); ++i)
    if (text.at(i) < '0' || text.at(i) > '9') return false;
  return !text.empty();
}

}  // namespace

int8_t dtmf_signal_code(const str& value) {
  if (value.length() == 1) {
    char c = static_cast<char>(value.at(0));
    if (c == '*') return 10;
    if (c == '#') return 11;
    if (c >= 'A' && c <= 'D') return static_cast<int8_t>(12 + (c - 'A'));
  }
  // Numbers beyond the key codes would not fit the signed byte the relay
  // passes on; they are keys of no known kind.
  if (all_digits(value)) {
    int32_t number = value.length() > 2 ? other_key : value.to_int();
    return number <= other_key ? static_cast<int8_t>(number) : other_key;
  }
  return other_key;
}

std::vector<int8_t> dtmf_relay_codes(const str& body) {
  std::vector<int8_t> codes;
  int32_t from = 0;
  while (from < body.length()) {
    int32_t end = body.substr_from(from).find_char('\n');
    str line = end < 0 ? body.substr_from(from) : body.substr(from, end);
    from = end < 0 ? body.length() : from + end + 1;
    int32_t equals = line.find_char('=');
    if (equals < 0 || !line.left(equals).equals_cstring("Signal")) continue;
    str value = line.substr_from(equals + 1);
    int32_t next = value.find_char('=');
    if (next >= 0) value = value.left(next);
    codes.push_back(dtmf_signal_code(value.trim_set(blanks_and_line_ends)));
  }
  return codes;
}

// ---- The leg's transfer requests and INFO ----

namespace {

const str refer_event_name("refer");
const str type_dtmf_relay("application/dtmf-relay");
const str type_aoc("application/vnd.etsi.aoc+xml");

void log_leg_line(const call_port& leg, int category, int level, const str& text) {
  if (should_log(category, level)) log_add_message_global(category, level, 0, text, empty_str);
  if (leg.domain_id > 0 && should_log_domain(category, level, leg.domain_id))
    log_add_message_domain(category, level, leg.domain_id, text, empty_str);
}

// The status code of a fragment "SIP/2.0 180 Ringing"; 0 when it has none.
int32_t fragment_status(const str& fragment) {
  str code = fragment.field(1, ' ');
  return code.length() == 3 && code.is_number() ? code.to_int() : 0;
}

str body_text(const sip_body& part) { return part.texts.empty() ? str() : part.texts.front(); }

}  // namespace

void call_port::receive_refer(const sip_message& refer) {
  str refer_to = refer.get_header(header_refer_to, str("r"));
  str referred_by = refer.get_header(str("Referred-By"), str("b"));
  refer_subscription = refer.get_header(str("Refer-Sub"), str());
  out_refer(port_index, refer_to, referred_by, callee_user_agent, refer.cseq);
}

void call_port::refer_response(int32_t response_code, uint32_t cseq, const str& response_reason) {
  answer_request(response_code, response_reason, cseq, method_refer, str(), str());
}

// RFC 3515: the progress of the referred call goes back as a NOTIFY of the
// refer event whose message/sipfrag body is the status line the control
// side made; its final status ends the implicit subscription. A REFER with
// "Refer-Sub: false" (RFC 4488) asked for none.
void call_port::refer_notify(const str& fragment) {
  if (refer_subscription.to_lower().equals_cstring("false")) return;
  str line = fragment.trim_set(str(" \t\r\n"));
  if (line.empty()) {
    log_leg_line(*this, log_cat_sip, 5, str::format("Port %d: REFER progress without status line", fmt_int(port_index)));
    return;
  }
  sip_message notify(method_notify, local_party, remote_party, call_id, method_notify);
  notify.bodies.emplace_back(line + str("\r\n"), str("message/sipfrag"));
  notify.add_header(header_event, refer_event_name);
  notify.add_header(header_subscription_state,
                    fragment_status(line) >= 200 ? str("terminated;reason=noresource") : str("active"));
  send_request(notify);
}

void call_port::receive_info(const sip_message& info) {
  for (const sip_body& part : info.bodies) {
    if (part.content_type == type_dtmf_relay) {
      for (int8_t code : dtmf_relay_codes(body_text(part))) {
        log_leg_line(*this, log_cat_sip, 8, str::format("Received INFO DTMF %d", fmt_int(code)));
        if (report_dtmf) handle_dtmf(code);
        forward_dtmf_info(code);
      }
    } else if (part.content_type == type_aoc) {
      forward_aoc_info(body_text(part));
    } else {
      forward_text_info(body_text(part));
    }
  }
  str client_code = info.get_header(str("X-ClientCode"), str());
  if (!client_code.empty()) out_client_code(port_index, client_code);
  str record = info.get_header(str("Record"), str());
  if (!record.empty()) out_record_switch(port_index, record);
  answer_request(200, reason_ok, info.cseq, info.method, record.empty() ? str() : str("Record"), record);
}
