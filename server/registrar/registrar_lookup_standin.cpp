#include "server/registrar/registrar_lookup_standin.h"

#include "bus/soap_message.h"
#include "server/sip/sip_message.h"

void (*registrar_action_observer)(const str& call_id, const str& action) = nullptr;

namespace {

void tell(const str& key, const str& action) {
  if (registrar_action_observer) registrar_action_observer(key, action);
}

}  // namespace

void send_registration_notify(reg_instance& record, const str& event, const str& content_type,
                              const str& body) {
  tell(record.call_id, str::format("notify %s %s %s", fmt_str(event), fmt_str(content_type), fmt_str(body)));
}

void send_registration_request(reg_instance& record, const str& method, const str& to, const str& from,
                               const str& call_id, const str& content_type, const str& body,
                               const std::map<str, str>& headers) {
  str text = str::format("%s to=%s from=%s call-id=%s %s %s", fmt_str(method), fmt_str(to), fmt_str(from),
                         fmt_str(call_id), fmt_str(content_type), fmt_str(body));
  for (const auto& [name, value] : headers) text += str::format(" %s: %s", fmt_str(name), fmt_str(value));
  tell(record.call_id, text);
}

// The observer gets the request's start line and headers as text.
void send_on_registration_route(reg_instance& record, sip_message& request) {
  if (!registrar_action_observer) return;
  str fields = request.write(str("udp"));
  str text;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(fields, tag, value))
    if (tag == 54 || tag == 59 || tag == 61) text += value;
  tell(record.call_id, text);
}

void publisher_set_password(const str& key, const str& user_name, const str& password) {
  tell(key, str::format("publication %s %s", fmt_str(user_name), fmt_str(password)));
}
