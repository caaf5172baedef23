#include "db/data/sanity_accounts.h"

#include <vector>

#include "db/accounts/account_delete.h"
#include "db/accounts/account_settings.h"
#include "db/row_file.h"
#include "db/schema/tables.h"
#include "foundation/file_util.h"
#include "foundation/log.h"
#include "foundation/passwords.h"
#include "foundation/utf8.h"
#include "pbx/acd_upgrade_standin.h"
#include "pbx/mailbox_standin.h"
#include "pbx/user_accessors.h"

namespace {

void say(int level, const str& text) {
  log_add_message_global(log_cat_general, level, 0, text, str());
}

// The stored form before version 2.0.4 had no separate web password.
constexpr int32_t version_with_web_pass = 204;

// Settings read and written through the account settings.
const str s_active_calls("active_calls");
const str s_pnp_open("pnp_open");
const str s_bob("bob");
const str s_cfb("cfb");
const str s_cell_dis("cell_dis");
const str s_cell_in("cell_in");
const str s_web_pass("web_pass");
const str s_password("password");
const str s_mb_pin("mb_pin");
const str s_ldap_pass("ldap_pass");
const str s_app_pass("app_pass");
const str s_name_use("name_use");
const str s_personal("personal");
const str s_personal_greetings("personal_greetings");

const str* const credentials[] = {&s_web_pass, &s_password, &s_mb_pin, &s_ldap_pass, &s_app_pass};

bool bad_credential(const str& value) { return value.equals_cstring("*") || !is_valid_utf8(value); }

// Older data kept the dial plan of an extension in its extensions row; it
// lives in users now, where the account settings write it. The users value
// wins when both are set, as it does for the readers.
void move_dial_plan(int32_t account, int32_t sub_id) {
  const str old_value = extensions.get(sub_id, col_extensions_dial_plan);
  if (old_value.empty()) return;
  if (users.get(account, col_users_dial_plan).empty())
    users.set(account, col_users_dial_plan, old_value, true, true);
  extensions.set(sub_id, col_extensions_dial_plan, str(), true, true);
}

void move_busy_forwarding(int32_t account) {
  if (!get_account_setting(account, s_bob).empty()) return;
  if (get_account_setting(account, s_cfb).to_lower().equals_cstring("busy")) {
    set_account_setting(account, s_bob, true_str);
    set_account_setting(account, s_cfb, str());
  } else {
    set_account_setting(account, s_bob, false_str);
  }
}

// Writing either list again builds the account's cells rows.
void rebuild_cell_rows(int32_t account) {
  if (cells.find(col_cells_user, str::str_int(account)) != 0) return;
  for (const str* column : {&s_cell_dis, &s_cell_in}) {
    const str value = get_account_setting(account, *column);
    if (!value.empty()) set_account_setting(account, *column, value);
  }
}

// A credential that is "*" or not UTF-8 gets a new random value, unless the
// cell only failed to decrypt: then the stored secret is not known to be
// bad, and replacing it would lose it for good.
void replace_bad_credentials(int32_t account, int32_t sub_id, const cell_set& undecryptable) {
  for (const str* column : credentials) {
    if (!bad_credential(get_account_setting(account, *column))) continue;
    if (undecryptable.count({sub_id, *column}) != 0) {
      if (should_log(log_cat_general, 1))
        say(1, str::format(
                   "Database sanity check: %s of user %s could not be decrypted, left unchanged",
                   fmt_str(*column), fmt_str(user_address(account))));
      continue;
    }
    set_account_setting(account, *column,
                        column == &s_mb_pin ? random_digits() : random_password());
  }
}

// The single greeting of the old form becomes greeting 1. The old file goes
// only once the new one is written; when that fails nothing changes, so the
// next start tries again.
void upgrade_personal_greeting(int32_t account) {
  if (!get_account_setting(account, s_name_use).equals_cstring("personal")) return;
  if (should_log(log_cat_general, 5))
    say(5, str::format("Upgrade personal greeting for user %s", fmt_str(user_address(account))));
  const str account_text = str::str_int(account);
  const str old_file = str("recordings/personal") + account_text + str(".wav");
  const str content = read_file(old_file, true);
  if (!content.empty()) {
    const str new_file = personal_greeting_file(account, str("1"));
    if (!write_file(content, new_file)) {
      if (should_log(log_cat_general, 1))
        say(1, str::format("Could not write greeting file %s, keeping %s", fmt_str(new_file),
                           fmt_str(old_file)));
      return;
    }
    set_account_setting(account, s_personal_greetings, str("1"));
    set_account_setting(account, s_personal, str("1"));
    remove_file(old_file, true);
  }
  const str name_file = str("recordings/name") + account_text + str(".wav");
  set_account_setting(account, s_name_use, file_has_content(name_file) ? true_str : false_str);
}

// `personal` once held the file name of the greeting; now its number.
void number_personal_greeting(int32_t account) {
  const str value = get_account_setting(account, s_personal);
  if (value.length() <= 1) return;
  for (int32_t n = 1; n <= 5; ++n) {
    const str number = str::str_int(n);
    if (value == personal_greeting_file(account, number)) {
      set_account_setting(account, s_personal, number);
      return;
    }
  }
}

void check_extension(int32_t account, int32_t sub_id, int32_t data_version,
                     const cell_set& undecryptable) {
  set_account_setting(account, s_active_calls, str());
  set_account_setting(account, s_pnp_open, str());
  move_dial_plan(account, sub_id);
  move_busy_forwarding(account);
  rebuild_cell_rows(account);
  if (data_version < version_with_web_pass && get_account_setting(account, s_web_pass).empty())
    set_account_setting(account, s_web_pass, get_account_setting(account, s_password));
  replace_bad_credentials(account, sub_id, undecryptable);
  upgrade_personal_greeting(account);
  number_personal_greeting(account);
}

// "limit/delay" in speed_limit was the old form of the two settings.
void check_acd(int32_t account, int32_t sub_id) {
  if (acds.row_exists(sub_id)) {
    const str limit = acds.get(sub_id, col_acds_speed_limit);
    const str delay = limit.field(1, '/');
    if (!delay.empty()) {
      acds.set(sub_id, col_acds_speed_limit, limit.field(0, '/'), true, true);
      acds.set(sub_id, col_acds_delay, delay, true, true);
    }
  }
  upgrade_acd_settings(user_domain(account), account);
}

}  // namespace

bool cell_undecryptable(const table& t, int32_t id, const str& column) {
  if (t.name.empty() || !t.is_encrypted(column) || !t.row_exists(id)) return false;
  const str path = row_file_path(t.name, id);
  std::vector<row_cell> stored;
  const row_form form = parse_row_cells(read_file(path, true), path, stored);
  for (const row_cell& cell : stored) {
    if (cell.name != column) continue;
    if (!cell.encrypted) return false;
    const str text = row_cell_text(cell, form);
    return !is_valid_utf8(text) && text == t.get(id, column);
  }
  return false;
}

cell_set find_undecryptable_credentials() {
  cell_set out;
  const resultset rows = extensions.all_rows();
  for (int32_t id : rows)
    for (const str* column : credentials)
      if (bad_credential(extensions.get(id, *column)) &&
          cell_undecryptable(extensions, id, *column))
        out.insert({id, *column});
  return out;
}

void check_accounts(int32_t data_version, const cell_set& undecryptable) {
  const resultset accounts = users.all_rows();
  for (int32_t account : accounts) {
    if (!users.row_exists(account)) continue;
    const str type = users.get(account, col_users_type);
    const int32_t sub_id = users.get(account, col_users_id).to_int();
    const bool is_extension = type.equals_cstring("extensions");
    if (is_extension) check_extension(account, sub_id, data_version, undecryptable);
    if (type.equals_cstring("acds")) check_acd(account, sub_id);

    const str alias = users.get(account, col_users_alias);
    bool keep = user_alias.row_exists(alias.to_int());
    if (is_extension && !extensions.row_exists(sub_id)) keep = false;
    if (type.equals_cstring("colines") && !colines.row_exists(sub_id)) keep = false;
    if (keep) continue;
    if (should_log(log_cat_general, 0))
      say(0, str::format("Database sanity check: Deleting user %d (%s)", fmt_int(account),
                         fmt_str(alias)));
    user_alias.delete_where(col_user_alias_user, str::str_int(account));
    delete_account(account);
  }
}
