#include "server/transport/registration_intake.h"

#include "bus/setting_numbers.h"
#include "foundation/log.h"
#include "server/core/registration.h"
#include "server/core/trunks.h"
#include "server/core/server_settings.h"
#include "server/registrar/registrar.h"
#include "server/transport/send_path.h"
#include "server/transport/pending_packet.h"

namespace {

void answer(const sip_message& request, int32_t status, const char* reason) {
  send_packet(sip_message(status, str(reason), request));
}

struct contact_count {
  int32_t counted = 0;  // sip or sips URIs without the URI parameter expires=0
  bool wildcard = false;
};

contact_count count_contacts(const sip_message& request) {
  contact_count c;
  for (name_addr contact : request.contact) {
    if (contact.to_string().equals_cstring("*")) {
      c.wildcard = true;
      continue;
    }
    uri& u = contact.get_uri();
    const str scheme = u.get_scheme().to_lower();
    if ((scheme.equals_cstring("sip") || scheme.equals_cstring("sips")) &&
        !u.get_parameter(str("expires")).equals_cstring("0"))
      c.counted++;
  }
  return c;
}

// True when the Contact set is answered here: "*" must stand alone in a
// REGISTER with Expires 0 (removing every binding), no Contact at all is a
// REGISTER's query of its bindings, anything else needs exactly one usable
// Contact.
bool contacts_refused(const sip_message& request) {
  const contact_count c = count_contacts(request);
  if (c.wildcard) {
    if (request.method == method_register && request.contact.size() == 1 &&
        request.expires.trim_set(str(" \t")).equals_cstring("0"))
      return false;
    answer(request, 400, "Bad Request");
    return true;
  }
  if (request.contact.empty() && request.method == method_register) return false;
  if (c.counted == 1) return false;
  answer(request, 500, "Expecting One Contact");
  return true;
}

// A refresh of a subscription that the server no longer holds.
bool lost_subscription(const sip_message& request, bool tagless) {
  if (request.method != method_subscribe || tagless) return false;
  const str setting = srv_read_registry(reg_resubscribe);
  if (setting.equals_cstring("false")) return false;
  const int32_t seconds = setting.to_int();
  sip_message gone(410, str("Gone"), request);
  gone.add_header(str("Retry-After"), str::str_int(seconds > 0 ? seconds : 3600));
  send_packet(gone);
  return true;
}

str connection_key(const transport_type& transport, const ip_endpoint& source) {
  return transport_endpoint_to_string(transport, source);
}

void report_address_change(const reg_instance& record, const sip_message& request) {
  name_addr from = request.from;
  const str who = from.get_uri().to_string();
  const str text = str::format("Source address for %s has changed from %s:%s to %s:%s", fmt_str(who),
                               fmt_str(transport_type::name(record.transport)), fmt_str(record.source.to_string()),
                               fmt_str(transport_type::name(request.transport)), fmt_str(request.source.to_string()));
  if (should_log(log_cat_register, 3)) log_add_message_global(log_cat_register, 3, record.log_domain, text, request.text);
  if (record.log_domain > 0 && should_log_domain(log_cat_register, 3, record.log_domain))
    log_add_message_domain(log_cat_register, 3, record.log_domain, text, request.text);
  if (request.method == method_register && !request.webrtc)
    out_admin_email(record.log_domain, str("email_address_change"),
                    str::format("Address change for %s", fmt_str(who)), text, request.text);
}

}  // namespace

void registration_intake(sip_message& request, bool tagless) {
  if (contacts_refused(request)) return;
  auto existing = reg_ins.find(request.call_id);
  if (existing == reg_ins.end() && lost_subscription(request, tagless)) return;
  reg_instance& record = reg_ins[request.call_id];
  record.call_id = request.call_id;
  handle_register_request(record, request);
}

void registration_source_confirmed(reg_instance& record, const sip_message& request) {
  const bool moved = transport_type::is_set(record.transport) &&
                     (record.transport.value != request.transport.value || record.source != request.source);
  if (moved) {
    if (record.answered) report_address_change(record, request);
    const str old_key = connection_key(record.transport, record.source);
    auto range = ipadr2regs.equal_range(old_key);
    for (auto it = range.first; it != range.second;)
      it = it->second == request.call_id ? ipadr2regs.erase(it) : std::next(it);
  }
  record.transport = request.transport;
  record.source = request.source;
  record.call_id = request.call_id;
  const str key = connection_key(request.transport, request.source);
  auto range = ipadr2regs.equal_range(key);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == request.call_id) return;
  ipadr2regs.emplace(key, request.call_id);
}
