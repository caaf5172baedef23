// Call and leg lookups, the availability test of extensions and capture
// settings.
#include "pbx/call_lookup.h"

#include <set>

#include "db/accounts/account_settings.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/clock.h"
#include "foundation/name_addr.h"
#include "foundation/time_text.h"
#include "pbx/presence_standin.h"
#include "pbx/user_accessors.h"
#include "pbx/user_ani.h"

int32_t find_active_leg(int32_t cobj, int32_t leg) {
  int32_t except = leg != 0 ? leg : cobj_primary_leg(cobj);
  for (int32_t l : legs.select(col_legs_ref, str::str_int(cobj)))
    if (l != except && !legs.get(l, col_legs_state).equals_cstring("terminated")) return l;
  return 0;
}

int32_t cobj_primary_leg(int32_t cobj) {
  return cobj > 0 && cobjs.row_exists(cobj) ? cobjs.get(cobj, col_cobjs_leg).to_int() : 0;
}

bool extension_can_take_call(int32_t account, bool check_call_waiting, bool single_call, bool internal) {
  if (account == 0) return true;
  str ext = str::str_int(account);
  str cw = get_account_setting(account, col_extensions_cw);
  bool waiting_off = cw.equals_cstring("false") || (cw.equals_cstring("external") && internal) ||
                     (cw.equals_cstring("internal") && !internal);
  if (check_call_waiting && waiting_off) {
    if (!active_external_call(account).empty()) return false;
    return legs.find(col_legs_ext, ext) == 0;
  }
  str lines = get_account_setting(account, col_extensions_lines);
  if (lines.empty()) return true;
  resultset own = legs.select(col_legs_ext, ext);
  if (single_call) return own.empty();
  int32_t limit = lines.to_int();
  if (limit <= 0) return false;
  // Legs of one call count once (both sides of a consultation, say).
  std::set<str> calls;
  for (int32_t l : own) {
    calls.insert(legs.get(l, col_legs_ref));
    if (static_cast<int32_t>(calls.size()) >= limit) return false;
  }
  return true;
}

void get_trunk_reg_accounts(int32_t trunk, credential_pairs& list) {
  str user = trunks.get(trunk, col_trunks_reg_user);
  if (user.empty()) user = trunks.get(trunk, col_trunks_reg_account);
  list.emplace_back(user, trunks.get(trunk, col_trunks_reg_pass));
}

void set_dialog_credentials_from_trunk(const str& port, const str& trunk) {
  int32_t id = trunk.to_int();
  if (trunk.empty() || id == 0) return;
  credential_pairs list;
  get_trunk_reg_accounts(id, list);
  post_set_dialog_credentials(port, list);
}

str expand_account_macros(const str& pattern, int32_t account, const str& caller) {
  str out;
  int32_t n = pattern.length();
  for (int32_t i = 0; i < n; ++i) {
    char c = static_cast<char>(pattern.at(i));
    if (c != '$') {
      out.append_char(c);
      continue;
    }
    if (i + 1 >= n) break;
    char m = static_cast<char>(pattern.at(++i));
    str value;
    switch (m) {
      case '$': out.append_char('$'); continue;
      case 'f':
      case 'F': {
        if (caller.empty()) return str();
        name_addr na(caller);
        return na.get_uri().user_or_number();
      }
      case 'a':
      case 'A': value = get_user_ani(account); break;
      case 'u':
      case 'U': value = user_name(account); break;
      case '1': value = users.get(account, col_users_param1); break;
      case '2': value = users.get(account, col_users_param2); break;
      case '3': value = users.get(account, col_users_param3); break;
      default: continue;
    }
    if (account == 0 || value.empty()) return str();
    out += value;
  }
  return out;
}

bool capture_setting_active(const str& value) {
  if (value.equals_cstring("true")) return true;
  if (value.empty()) return false;
  str expiry = value.field(0, ' ');
  if (value.field(1, ' ').empty()) return false;
  uint64_t until = parse_time_ms(expiry);
  return until != 0 && now_ms() < until;
}

bool trunk_capture_active(int32_t trunk) {
  str value = trunks.get(trunk, col_trunks_pcap);
  if (capture_setting_active(value)) return true;
  if (!value.empty()) trunks.set(trunk, col_trunks_pcap, str(), true, true);
  return false;
}

str capture_setting_for_storage(const str& value) {
  str number = value.trim_left_set(str(" "));
  int32_t i = number.length() > 0 && number.at(0) == '-' ? 1 : 0;
  if (i >= number.length()) return value;
  for (; i < number.length(); ++i)
    if (number.at(i) < '0' || number.at(i) > '9') return value;
  int64_t seconds = number.to_int64();
  int64_t expiry = static_cast<int64_t>(now_ms()) + seconds * 1000;
  if (expiry < 0) expiry = 0;
  return str::format("%s %s", fmt_str(format_time_ms(static_cast<uint64_t>(expiry))), fmt_str(number));
}
