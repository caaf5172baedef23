// Automatic call recording: the decision and the start of a leg's recording.
#include "pbx/call_recording.h"

#include "bus/post_recording.h"
#include "bus/setting_numbers.h"
#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/accounts/name_addr_party_standin.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/log.h"
#include "pbx/call_object.h"
#include "pbx/recording_names_standin.h"
#include "pbx/user_accessors.h"
#include "pbx/soap/recording.h"
#include "system/account_log_standin.h"
#include "system/domain_time_standin.h"
#include "web/http_connection_standin.h"
#include "web/websocket_send_standin.h"

namespace {

bool recording_allowed(int32_t domain) {
  if (!domains.row_exists(domain)) return true;
  str enabled = domains.get(domain, col_domains_rec_enabled);
  if (enabled.empty()) return ctrl_read_registry(reg_rec_default_enabled).equals_cstring("true");
  return enabled.equals_cstring("true");
}

str recording_format() {
  str compress = ctrl_read_registry(reg_record_compress);
  if (compress.equals_cstring("true")) return str("gsm");
  if (compress.empty() || compress.equals_cstring("false")) return str("linear");
  return compress;
}

bool is_unrecorded_hotel_room(int32_t account, int32_t domain) {
  return is_extension(account) && get_account_setting(account, col_extensions_euse).equals_cstring("hotel") &&
         !domains.get(domain, col_domains_roomrec).equals_cstring("true");
}

void tell_web_clients(int32_t account) {
  static const str frame("{\"action\":\"rec-start\"}");
  for (auto& [id, connection] : connection_table)
    if (connection.protocol == websocket_protocol && connection.user_id == account)
      websocket_send_text(connection, frame);
}

}  // namespace

str recording_name_part(const str& value) {
  str out;
  for (int32_t i = 0; i < value.length(); ++i) {
    unsigned char c = value.at(i);
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) continue;
    out.append_char(static_cast<char>(c));
  }
  // Removing one ".." can join two dots around it ("..." keeps one), so
  // repeat until none is left.
  static const str dots("..");
  while (out.find(dots) >= 0) out = out.replace_all(dots, str());
  return out;
}

bool recording_path_is_safe(const str& name) {
  static const str root("recordings/");
  if (name.length() <= root.length() || !name.left(root.length()).equals(root)) return false;
  int32_t step_start = 0;
  for (int32_t i = 0; i <= name.length(); ++i) {
    unsigned char c = i < name.length() ? name.at(i) : '/';
    if (c == '\\' || c < 0x20 || c == 0x7f) return false;
    if (c != '/') continue;
    if (i - step_start == 2 && name.at(step_start) == '.' && name.at(step_start + 1) == '.') return false;
    step_start = i + 1;
  }
  return true;
}

bool should_record_call(int32_t account, const str& account_column, int32_t domain, const str& domain_column) {
  if (!recording_allowed(domain)) return false;
  if (account != 0) {
    str type = users.get(account, col_users_type);
    table* own = nullptr;
    if (type.equals_cstring("extensions")) own = &extensions;
    else if (type.equals_cstring("acds")) own = &acds;
    else if (type.equals_cstring("hunts")) own = &hunts;
    if (own) {
      str cell = own->get(users.get(account, col_users_id).to_int(), account_column);
      if (cell.equals_cstring("true")) return true;
      if (cell.equals_cstring("false")) return false;
    }
  }
  return domains.get(domain, domain_column).equals_cstring("true");
}

void start_call_recording(int32_t cobj, int32_t leg, int32_t account, const str& direction, int32_t user,
                          bool announce) {
  if (!cobj_exists(cobj) || !leg_exists(leg)) return;
  int32_t domain = user_domain(account);
  if (is_unrecorded_hotel_room(account, domain)) return;
  if (!recording_allowed(domain)) return;
  str pattern = ctrl_read_registry(reg_record_location);
  // Nothing is recorded without a pattern; the web clients are not told
  // that a recording started.
  if (pattern.empty()) return;
  str format = recording_format();
  str cmc = recording_name_part(cobjs.get(cobj, col_cobjs_cmc));
  str call_id = recording_name_part(legs.get(leg, col_legs_cid));
  str caller = recording_name_part(name_addr_party(cobjs.get(cobj, col_cobjs_from), domain));
  str callee = recording_name_part(name_addr_party(legs.get(leg, col_legs_to), domain));
  str zone = is_extension(account) ? account_timezone(account) : domain_timezone(domain);
  str user_text = user != 0 ? recording_name_part(user_name(user)) : str();
  str full = expand_recording_name(pattern, domain, account, direction, caller, callee, zone, cmc, call_id,
                                   user_text, false);
  str short_name = expand_recording_name(pattern, domain, account, direction, caller, callee, zone, cmc,
                                         call_id, user_text, true);
  if (!recording_path_is_safe(full) || !recording_path_is_safe(short_name)) {
    log_call(domain, log_cat_app, 3,
             str::format("Call %d: Recording name %s is not under recordings/, leg %d not recorded", fmt_int(cobj),
                         fmt_str(full), fmt_int(leg)));
    return;
  }
  if (!add_call_recording(leg, account, user, str("tape"), full, format, true)) return;
  if (should_log(log_cat_app, 8) || (domain > 0 && should_log_domain(log_cat_app, 8, domain)))
    log_call(domain, log_cat_app, 8,
             str::format("Call %d: Leg %d is being recorded at %s", fmt_int(cobj), fmt_int(leg), fmt_str(full)));
  str prompt;
  if (announce && domains.get(domain, col_domains_rec_message).equals_cstring("true"))
    prompt = str("$a/bi_recording.wav");
  str leg_call_id = legs.get(leg, col_legs_cid);
  post_set_recording(leg_call_id, str("tape"), short_name, format, false, prompt);
  if (full != short_name) post_change_record_filename(leg_call_id, str("tape"), full);
  tell_web_clients(account);
}
