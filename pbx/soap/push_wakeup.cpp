#include "pbx/soap/push_wakeup.h"

#include <cstring>

#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/profiler.h"
#include "pbx/soap/app_wakeup_standin.h"
#include "pbx/soap/sip_transmit.h"

std::map<int32_t, fcm_call> fcm_calls;

namespace {

// The method is read from the start line's first bytes: after the field's
// tag byte and its three length bytes.
bool start_line_is(const str& fields, const char* method) {
  return fields.length() >= 10 && std::memcmp(fields.data() + 4, method, 6) == 0;
}

void log_sip(int32_t domain, const str& line) {
  if (should_log(log_cat_sip, 5)) log_add_message_global(log_cat_sip, 5, 0, line, empty_str);
  if (domain > 0 && should_log_domain(log_cat_sip, 5, domain))
    log_add_message_domain(log_cat_sip, 5, domain, line, empty_str);
}

str id_message(int32_t port, bool cancel) {
  const str id = str::str_int(port);
  return cancel ? str::format("{\"id\":%j,\"action\":\"cancel\"}", fmt_str(id)) : str::format("{\"id\":%j}", fmt_str(id));
}

}  // namespace

void sip_push_wakeup(const sip_transmission& t) {
  const str token = t.connection.substr_from(4);
  if (start_line_is(t.packet_fields, "INVITE")) {
    fcm_call& call = fcm_calls[t.port_index];
    call.domain = t.domain;
    call.port = t.port_index;
    call.fields = t.packet_fields;
    call.media_port = t.media_port;
    call.call_id = t.call_id;
    call.expiry.callback(ctrl_timer_queue, seconds_to_ns(60), callback_argument(expire_app_call, t.port_index));
    log_sip(t.domain, str::format("Wakeup for ID %d from %s (%s)", fmt_int(t.port_index), fmt_str(t.caller_number),
                                  fmt_str(t.call_id)));
    send_app_wakeup(t.domain, token, id_message(t.port_index, false), t.call_id, t.caller_number, t.caller_name);
    return;
  }
  if (!start_line_is(t.packet_fields, "CANCEL")) return;
  auto it = fcm_calls.find(t.port_index);
  if (it == fcm_calls.end()) return;
  log_sip(0, str::format("Cancel FCM call %d", fmt_int(t.port_index)));
  fcm_calls.erase(it);
  send_app_wakeup(t.domain, token, id_message(t.port_index, true), t.call_id, str(), str());
}

void expire_app_call(int32_t port) {
  static const str* scope_name = new str("FCM call erase");
  profiling_scope scope(*scope_name);
  if (should_log(log_cat_sip, 5))
    log_add_message_global(log_cat_sip, 5, 0, str::format("Expiring FCM call %d ", fmt_int(port)), empty_str);
  fcm_calls.erase(port);
}
