#include "server/core/registration_requests.h"

#include <map>
#include <set>

#include "bus/dialog_tags.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "server/core/dialog_fields.h"
#include "server/core/kadmel_dispatch.h"
#include "server/registrar/device_requests.h"
#include "server/registrar/publishers.h"
#include "server/transport/ua_profile.h"

namespace t = dialog_tag;

namespace {

void log_not_found(const char* format, const str& call_id) {
  if (should_log(log_cat_general, 8))
    log_add_message_global(log_cat_general, 8, 0, str::format(format, fmt_str(call_id)), empty_str);
}

// Tags 89, each holding a name (85) and a value (159); a later header of
// the same name replaces an earlier one.
std::map<str, str> header_map(const field_set& f) {
  std::map<str, str> headers;
  for (const str& nested : f.list(t::header)) {
    field_set h(nested);
    headers[h.get(t::header_name)] = h.get(t::header_value);
  }
  return headers;
}

}  // namespace

void soap_send_notify(const str& payload) {
  srv_run_mutex.must_own("soap_send_notify", 1);
  field_set f(payload);
  auto record = reg_ins.find(f.get(t::call_id));
  if (record == reg_ins.end()) {
    log_not_found("Did not find call-id %s", f.get(t::call_id));
    return;
  }
  send_registration_notify(record->second, f.get(t::event), f.get(t::content_type), f.get(t::body));
}

void soap_send_message(const str& payload) {
  srv_run_mutex.must_own("soap_send_message", 1);
  field_set f(payload);
  const std::vector<str>& named = f.list(t::registration);
  std::set<str> registrations(named.begin(), named.end());
  std::map<str, str> headers = header_map(f);
  str call_id = f.get(t::call_id);
  for (const str& registration : registrations) {
    auto record = reg_ins.find(registration);
    if (record == reg_ins.end()) {
      log_not_found("Send Message: Did not find call-id %s", call_id);
      continue;
    }
    send_registration_request(record->second, f.get(t::method), f.get(t::to), f.get(t::from), call_id,
                              f.get(t::content_type), f.get(t::body), headers);
  }
}

void soap_set_password(const str& payload) {
  srv_run_mutex.must_own("soap_set_password", 1);
  field_set f(payload);
  auto record = reg_ins.find(f.get(t::registration));
  if (record == reg_ins.end()) return;
  zip_pairs(record->second.credentials, f.list(t::user_name), f.list(t::password));
  record->second.auth_countdown = 0;  // the next request must pass the digest check again
}

void soap_send_password(const str& payload) {
  srv_run_mutex.must_own("soap_send_password", 1);
  field_set f(payload);
  publisher_set_password(f.get(t::publication_key), f.get(t::user_name), f.get(t::password));
}

void soap_ua_profile_answer(const str& payload) {
  field_set f(payload);
  ua_profile_notify(f.get(t::mac), f.get(t::profile_url), f.get(t::to_contact).equals_cstring("true"));
}
