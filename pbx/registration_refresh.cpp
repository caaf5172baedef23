#include "pbx/registration_refresh.h"

#include "bus/setting_numbers.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "pbx/cdr_lastcall_standin.h"
#include "pbx/feature_events.h"
#include "pbx/mac_registrations.h"
#include "pbx/mailbox_events_standin.h"
#include "pbx/registration_events_standin.h"
#include "pbx/registration_requests.h"

namespace {

const str blanks(" \t\r\n");

str exceptions_text;
std::vector<std::pair<str, str>> exceptions;

// Whether the phone's subscription to the event is listed as one that must
// not get its last NOTIFY again on a refresh.
bool is_update_exception(const str& event, const str& user_agent) {
  const str ua = user_agent.to_lower();
  for (const auto& [listed_event, prefix] : update_exception_list()) {
    if (listed_event != event) continue;
    if (prefix.equals_cstring("*")) return true;
    if (ua.length() >= prefix.length() && ua.left(prefix.length()) == prefix) return true;
  }
  return false;
}

void refresh_mac_devices(const str& call_id) {
  for (auto& [mac, entry] : mac_registrations) {
    if (entry.call_id != call_id) continue;
    const int32_t min = ctrl_read_registry(reg_min_expires).to_int();
    arm_mac_registration_expiry(entry, mac, static_cast<uint32_t>(min < 0 ? 0 : min) + 10);
    const int32_t row = macs.find(col_macs_adr, mac);
    if (row > 0 && macs.get(row, col_macs_check_sync).equals_cstring("false")) {
      macs.set(row, col_macs_check_sync, str("true"), true, true);
      send_check_sync(entry);
    }
  }
}

}  // namespace

const std::vector<std::pair<str, str>>& update_exception_list() {
  const str text = ctrl_read_registry(reg_update_exceptions);
  if (text == exceptions_text) return exceptions;
  exceptions_text = text;
  exceptions.clear();
  for (const str& piece : split_to_vector(text, ';')) {
    const std::vector<str> parts = split_to_vector_str(piece, str(":"));
    if (parts.size() < 2) continue;
    const str event = parts[0].trim_set(blanks);
    const str prefix = parts[1].trim_set(blanks).to_lower();
    if (!event.empty() && !prefix.empty()) exceptions.emplace_back(event, prefix);
  }
  return exceptions;
}

void registration_request_update(const str& call_id, const str& expires, const str& body) {
  ctrl_run_mutex.must_own("registration_request_update", 1);
  // An empty Call-ID names no dialogue; it must not match a row whose cell
  // happens to be empty.
  if (call_id.empty()) return;
  const int32_t row = registrations.find(col_registrations_callid, call_id);
  if (row <= 0) {
    refresh_mac_devices(call_id);
    return;
  }
  const str event = registrations.get(row, col_registrations_event);
  const int32_t expiry = granted_expiry(event, expires.to_int(), registration_min_expires, registration_max_expires);
  write_registration_expiry(row, expiry);
  keep_connection_open(registrations.get(row, col_registrations_socket), expiry);
  const int32_t account = registrations.get(row, col_registrations_fuser).to_int();
  touch_lastcall(account);
  if (!body.empty() && event.equals_cstring("as-feature-event")) {
    apply_feature_request(account, row, body);
    send_feature_event(account, true, true, true, true, row);
  }
  if (event.empty()) return;
  if (is_update_exception(event, registrations.get(row, col_registrations_user_agent))) return;
  const str content_type = registrations.get(row, col_registrations_ct);
  if (content_type.empty()) return;
  send_to_registration(registrations.get(row, col_registrations_domain).to_int(), row, event, content_type,
                       registrations.get(row, col_registrations_body));
}
