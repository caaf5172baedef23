#include "bus/setting_numbers.h"
#include "foundation/clock.h"
#include "foundation/http_date_standin.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "server/call_port/signalling.h"
#include "server/core/server_settings.h"
#include "server/registrar/registrar.h"
#include "server/transport/send_path.h"

namespace {

const str blanks(" \t\r\n");

void log_registration(const reg_instance& record, int level, const str& text) {
  if (should_log(log_cat_sip, level)) log_add_message_global(log_cat_sip, level, 0, text, empty_str);
  if (record.log_domain > 0 && should_log_domain(log_cat_sip, level, record.log_domain))
    log_add_message_domain(log_cat_sip, level, record.log_domain, text, empty_str);
}

int32_t retry_after_seconds() {
  const int32_t seconds = srv_read_registry(reg_sub_expires).to_int();
  return seconds == 0 ? 3600 : seconds;
}

str first_token(const str& value) { return value.field(0, ';').trim_set(blanks); }

}  // namespace

name_addr registrar_contact() {
  uri address(str("sip:x"));
  address.set_host(str("{x-pre-adr}"));
  address.set_port(str("{x-pre-port}"));
  address.set_parameter(str("transport"), str("{x-pre-trans}"));
  return name_addr(address);
}

str subscribe_require_value(const sip_message& request) {
  if (!first_token(request.get_header(str("Event"), str("o"))).to_lower().equals_cstring("dialog")) return str();
  for (const str& value : request.get_header_list(str("Supported"), str("k"), true, ','))
    if (first_token(value).equals_nocase_cstring("eventlist")) return str("eventlist");
  return str();
}

void send_register_ok(reg_instance& record, const sip_message& request, const str& require) {
  arm_registration_removal(record,
                           record.expires == 0 ? 0 : record.expires + srv_read_registry(reg_reg_grace).to_int());
  record.answered = true;
  // A little jitter spreads the refreshes of phones that registered together.
  const int32_t advertised = record.expires == 0 ? 0 : record.expires + static_cast<int32_t>(random_range(0, 5)) - 2;
  sip_message response(200, str("Ok"), request);
  response.contact.clear();
  if (!record.event.empty()) {
    response.expires = str::str_int(advertised);
    response.record_route = request.record_route;
    response.contact.push_back(registrar_contact());
  } else if (record.expires > 0) {
    response.path = request.path;
    for (name_addr contact : request.contact) {
      contact.clear_parameters();
      contact.set_parameter(str("expires"), str::str_int(advertised));
      response.contact.push_back(contact);
    }
  }
  if (record.path_supported) response.add_header(str("Supported"), str("path"));
  if (record.send_date) {
    response.add_header(str("Date"), http_date(static_cast<int64_t>(now_ms() / 1000)));
    record.send_date = false;
  }
  response.add_header(str("Server"), user_agent_value());
  if (!require.empty()) response.add_header(str("Require"), require);
  response.connection = record.connection_key;
  response.domain = record.log_domain;
  send_packet(response);
}

void (*register_response_observer)(reg_instance& record, uint32_t cseq, int32_t code, const str& reason,
                                   int32_t expires) = nullptr;

void register_response(reg_instance& record, uint32_t cseq, int32_t code, const str& reason, int32_t expires) {
  if (register_response_observer) return register_response_observer(record, cseq, code, reason, expires);
  srv_run_mutex.must_own("register_response", 1);
  auto waiting = record.register_pending.begin();
  while (waiting != record.register_pending.end() && waiting->cseq != cseq) ++waiting;
  if (waiting == record.register_pending.end()) {
    log_registration(record, 4, str::format("RegisterResponse %d not found", fmt_uint64(cseq)));
    return;
  }
  const sip_message request = *waiting;
  record.register_pending.erase(waiting);
  if (code < 300) {
    record.expires = expires;
    send_register_ok(record, request, subscribe_require_value(request));
    return;
  }
  sip_message refusal(code, reason, request);
  if (code == 404 || code == 480) refusal.add_header(str("Retry-After"), str::str_int(retry_after_seconds()));
  refusal.domain = record.log_domain;
  send_packet(refusal);
  arm_registration_removal(record, 1);
}

void send_ok_response(reg_instance& record, const sip_message& request) {
  sip_message response(200, str("Ok"), request);
  response.domain = record.log_domain;
  send_packet(response);
}
