#include "server/call_port/dialog_records.h"

#include "bus/setting_numbers.h"
#include "server/call_port/call_port.h"
#include "server/call_port/leg_log.h"
#include "server/core/server_settings.h"
#include "server/sip/sip_message.h"

namespace {

// The remote target of a response without Contact: the last entry of its
// own record, else of the initial record.
bool fallback_target(dialog_record_map& records, const str& tag, name_addr& target) {
  for (const str& key : {tag, str()}) {
    auto it = records.find(key);
    if (it != records.end() && !it->second.targets.empty()) {
      target = it->second.targets.back();
      return true;
    }
  }
  return false;
}

void replace_target(dialog_record& record, const name_addr& target) {
  if (!record.targets.empty()) record.targets.pop_back();
  record.targets.push_back(target);
}

bool is_target_refresh(const str& method) { return method == method_invite || method == method_update; }

bool update_from_response(dialog_record_map& records, sip_message& response, str& tag) {
  if (response.status >= 300) {
    tag = str();
    return true;
  }
  tag = response.to.tag();
  name_addr target;
  if (!response.contact.empty()) target = response.contact[0];
  else if (!fallback_target(records, tag, target)) return false;
  dialog_record& record = records[tag];
  if (!record.fixed) {
    record.targets.assign(response.record_route.rbegin(), response.record_route.rend());
    record.targets.push_back(target);
    record.fixed = response.status >= 200;
  } else if (response.status >= 200 && !response.contact.empty() &&
             is_target_refresh(response.cseq_method)) {
    replace_target(record, target);
  }
  return true;
}

bool update_from_request(dialog_record_map& records, sip_message& request, str& tag) {
  if (request.contact.empty()) return false;
  tag = request.from.tag();
  dialog_record& record = records[tag];
  if (!record.fixed) {
    record.targets = request.record_route;
    record.targets.push_back(request.contact[0]);
  } else if (request.method == method_invite) {
    replace_target(record, request.contact[0]);
  }
  record.fixed = true;
  return true;
}

}  // namespace

bool update_dialog_records(dialog_record_map& records, sip_message& message, str& tag) {
  return message.is_request ? update_from_request(records, message, tag)
                            : update_from_response(records, message, tag);
}

str route_set_text(dialog_record_map& records, const str& outbound_proxy) {
  str text;
  for (auto& [tag, record] : records) {
    text += tag.empty() ? str("Route:") : str::format("Route %s:", fmt_str(tag));
    for (size_t i = 0; i < record.targets.size(); i++) {
      if (i > 0) text.append_char(',');
      text.append_char(' ');
      text += record.targets[i].compose();
    }
    if (record.fixed) text += str(" (fixed)");
    text += str("\r\n");
  }
  if (!outbound_proxy.empty()) text += str::format("Outbound Proxy: %s\r\n", fmt_str(outbound_proxy));
  return text;
}

bool route_logging_on() { return srv_read_registry(reg_log_sip_routing).equals_cstring("true"); }

void call_port::update_dialog_record(sip_message& message) {
  str tag;
  if (update_dialog_records(dialog_records, message, tag)) log_route_set(tag);
}

void call_port::take_dialog(sip_message& invite) { update_dialog_record(invite); }

void call_port::log_route_set(const str& tag) {
  if (!route_logging_on()) return;
  log_leg(
      log_cat_sip, 5, domain_id,
      [&] {
        return tag.empty() ? str::format("Port %d: Route Set:", fmt_int(port_index))
                           : str::format("Port %d: Route Set (tag=%s):", fmt_int(port_index), fmt_str(tag));
      },
      route_set_text(dialog_records, outbound_proxy));
}
