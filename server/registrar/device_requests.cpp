#include "server/registrar/device_requests.h"

#include "bus/setting_numbers.h"
#include "foundation/log.h"
#include "foundation/str_util.h"
#include "server/call_port/send_request.h"
#include "server/core/server_settings.h"
#include "server/registrar/registrar.h"
#include "server/transport/known_callids.h"
#include "server/transport/send_path.h"

namespace {

const str blanks(" \t\r\n");

void log_record(const reg_instance& record, int level, const str& text) {
  if (should_log(log_cat_sip, level)) log_add_message_global(log_cat_sip, level, 0, text, empty_str);
  if (record.log_domain > 0 && should_log_domain(log_cat_sip, level, record.log_domain))
    log_add_message_domain(log_cat_sip, level, record.log_domain, text, empty_str);
}

void add_body(sip_message& request, const str& content_type, const str& body) {
  if (content_type.empty() && body.empty()) return;
  request.bodies.emplace_back(body, content_type);
}

}  // namespace

void send_registration_notify(reg_instance& record, const str& event, const str& content_type,
                              const str& body) {
  const bool subscription = !record.event.empty();
  str call_id;
  if (subscription) {
    call_id = record.call_id;
    add_known_callid(call_id, record.to.tag());
  } else {
    call_id = random_id(10) + str("@pbx");
  }
  sip_message notify(method_notify, record.to, record.from, call_id, method_notify);
  notify.contact.push_back(registrar_contact());
  notify.add_header(str("Event"), event);
  add_body(notify, content_type, body);
  if (content_type_base(content_type).equals_cstring("multipart/mixed")) notify.add_header(str("MIME-Version"), str("1.0"));

  // The NOTIFY names its swapped From and To: the registrar's side, with
  // its tag, is the From; the device's To tag is the subscription's.
  if (!event.equals(record.event) || !record.timer.is_armed()) {
    notify.add_header(str("Subscription-State"), str("terminated;reason=noresource"));
    notify.to.set_tag(str());
  } else {
    const int32_t left = record.timer.seconds_left() - srv_read_registry(reg_reg_grace).to_int();
    if (left < 1)
      notify.add_header(str("Subscription-State"), str("terminated;reason=noresource"));
    else
      notify.add_header(str("Subscription-State"), str::format("active;expires=%d", fmt_int(left)));
  }
  notify.cseq = static_cast<uint32_t>(record.notify_cseq++);
  send_on_registration_route(record, notify);
}

void send_registration_request(reg_instance& record, const str& method, const str& to, const str& from,
                               const str& call_id, const str& content_type, const str& body,
                               const std::map<str, str>& headers) {
  sip_message request(method, name_addr(from), name_addr(to), call_id, method);
  if (request.from.tag().empty()) request.from.set_tag(str::str_int(random_int()));
  for (const auto& [name, value] : headers) request.set_header(name, str(), value);
  request.contact.push_back(registrar_contact());
  add_body(request, content_type, body);
  send_on_registration_route(record, request);
}

void send_on_registration_route(reg_instance& record, sip_message& request) {
  if (record.route.empty()) {
    log_record(record, 5, str("Empty Route set, not sending NOTIFY"));
    return;
  }
  send_request_steps::apply_route(request, record.route);
  if (record.flow) {
    request.outbound_proxy = str::format("sip:%s;transport=%s", fmt_str(record.source.to_string()),
                                         fmt_str(transport_type::name(record.transport)));
    log_record(record, 9,
               str::format("Using outbound proxy %s because of flow-label", fmt_str(request.outbound_proxy)));
  }
  request.connection = record.connection_key;
  request.domain = record.log_domain;
  for (const auto& [user, password] : record.credentials)
    if (user == record.username) request.credentials.push_back({user, password});
  send_packet(request);
}

bool allow_events_contains(const sip_message& request, const str& event) {
  for (const str& value : request.get_header_list(str("Allow-Events"), str("u"), true, ','))
    if (value.field(0, ';').trim_set(blanks).equals_nocase(event)) return true;
  return false;
}
