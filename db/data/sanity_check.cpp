#include "db/data/sanity_check.h"

#include <set>

#include "db/accounts/account_delete.h"
#include "db/accounts/alias_delete.h"
#include "db/accounts/domain_log_levels.h"
#include "db/accounts/domain_numbers.h"
#include "db/accounts/wipe_list.h"
#include "db/data/moh_list.h"
#include "db/data/sanity_accounts.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "db/settings/settings_file.h"
#include "db/settings/settings_load.h"
#include "foundation/file_util.h"
#include "foundation/log.h"
#include "foundation/passwords.h"
#include "foundation/str_util.h"
#include "pbx/cdr_date_standin.h"
#include "pbx/user_accessors.h"
#include "provisioning/phone_display_standin.h"

namespace {

void say(int level, const str& text) {
  log_add_message_global(log_cat_general, level, 0, text, str());
}

// The version of the stored data as a number: a.b.c gives a*100 + b*10 + c.
int32_t stored_data_version() {
  const str text = ctrl_read_registry(reg_version);
  return text.field(0, '.').to_int() * 100 + text.field(1, '.').to_int() * 10 +
         text.field(2, '.').to_int();
}

void delete_broken_registrations() {
  const resultset rows = registrations.all_rows();
  for (int32_t id : rows) {
    if (registrations.get(id, col_registrations_from).empty() ||
        registrations.get(id, col_registrations_to).empty())
      registrations.delete_row(id);
  }
}

// A phone without domain takes the domain of its accounts; rows with the
// same address are duplicates of the first one and go. A phone that is
// itself such a duplicate is only deleted; the phone of the lower id,
// which already has a domain, is left as it is.
void fix_phones_without_domain() {
  const resultset rows = macs.select(col_macs_domain, str());
  for (int32_t phone : rows) {
    if (!macs.row_exists(phone)) continue;
    const str address = macs.get(phone, col_macs_adr);
    const resultset same = macs.select(col_macs_adr, address);
    std::set<str> accounts;
    for (int32_t id : same)
      for (const str& account : split_to_set(macs.get(id, col_macs_user), ' '))
        accounts.insert(account);
    const int32_t first = same.first_id();
    for (int32_t id : same)
      if (id != first) macs.delete_row(id);
    if (first != phone) continue;
    if (accounts.empty()) {
      if (should_log(log_cat_general, 0))
        say(0,
            str::format("Delete MAC %s because there is no user linked to it", fmt_str(address)));
      macs.delete_row(phone);
      continue;
    }
    if (should_log(log_cat_general, 0))
      say(0, str::format("Fix domain for MAC %s", fmt_str(address)));
    macs.set(phone, col_macs_user, join_set_space(accounts), false, true);
    macs.set(phone, col_macs_domain, str::str_int(user_domain(accounts.begin()->to_int())), true,
             true);
  }
}

struct star_code_default {
  const str* column;
  const char* code;
};

void fill_domain(int32_t domain) {
  static const star_code_default codes[] = {
      {&col_domains_code_connect, "*601"},
      {&col_domains_code_seize, "*602"},
      {&col_domains_code_unseize, "*603"},
      {&col_domains_code_readvm, "*604"},
      {&col_domains_code_agent_toggle, "*605"},
      {&col_domains_code_dndt, "*606"},
      {&col_domains_code_c3, "*608"},
      {&col_domains_code_cfat, "*607"},
      {&col_domains_code_cm, "*54"},
  };
  for (const star_code_default& code : codes)
    if (domains.get(domain, *code.column).empty())
      domains.set(domain, *code.column, str(code.code), true, true);
  if (domains.get(domain, col_domains_prov_user).empty())
    domains.set(domain, col_domains_prov_user, str("admin"), true, true);
  // "a:" marks a generated value, "m:" one that was entered.
  for (const str* column : {&col_domains_prov_pass, &col_domains_prov_pin}) {
    const str value = domains.get(domain, *column);
    if (value.empty()) {
      const str fresh = column == &col_domains_prov_pass ? random_password() : random_digits();
      domains.set(domain, *column, str("a:") + fresh, true, true);
    } else {
      const str prefix = value.left(2);
      if (!prefix.equals_cstring("a:") && !prefix.equals_cstring("m:"))
        domains.set(domain, *column, str("m:") + value, true, true);
    }
  }
  update_domain_numbers(domain, false);
  set_log_levels(domain, domains.get(domain, col_domains_log_level), true);
}

void check_domains() {
  const resultset rows = domains.all_rows();
  for (int32_t domain : rows)
    if (domains.row_exists(domain)) fill_domain(domain);
}

void check_alias(int32_t alias) {
  str type = user_alias.get(alias, col_user_alias_type);
  str name = user_alias.get(alias, col_user_alias_name);
  if (type.empty()) {
    type = name.at(0) == '+' || name.length() > 5 ? str("did") : str("acc");
    user_alias.set(alias, col_user_alias_type, type, true, true);
  }
  const int32_t account = user_alias.get(alias, col_user_alias_user).to_int();
  int32_t domain = user_alias.get(alias, col_user_alias_domain).to_int();
  const bool of_trunk = !user_alias.get(alias, col_user_alias_trunk).empty();
  bool remove = false;
  if (!of_trunk && !users.row_exists(account)) {
    if (should_log(log_cat_general, 0))
      say(0, str::format("User alias %s points to non-existing user %d: Removing alias.",
                         fmt_str(name), fmt_int(account)));
    remove = true;
  }
  if (!of_trunk && !domains.row_exists(domain)) {
    const int32_t account_domain = users.get(account, col_users_domain).to_int();
    if (domains.row_exists(account_domain)) {
      if (should_log(log_cat_general, 0))
        say(0, str::format("User %s had an alias without domain, fixing it",
                           fmt_str(user_name(account))));
      user_alias.set(alias, col_user_alias_domain, str::str_int(account_domain), true, true);
      domain = account_domain;
    } else {
      if (should_log(log_cat_general, 0))
        say(0, str::format("User alias %s points to non-existing domain %d: Removing alias.",
                           fmt_str(name), fmt_int(account_domain)));
      remove = true;
    }
  }
  if (remove) {
    delete_user_alias(alias);
    return;
  }
  if (name.left(4).equals_cstring("tel:")) {
    const str plus_name = str("+") + name.substr_from(4);
    if (user_alias.find(col_user_alias_name, plus_name) == 0)
      user_alias.set(alias, col_user_alias_name, plus_name, true, true);
    name = plus_name;
  }
  if (user_alias.get(alias, col_user_alias_display).empty())
    user_alias.set(alias, col_user_alias_display, pretty_phone_number(domain, name), true, true);
}

void check_aliases() {
  const resultset rows = user_alias.all_rows();
  for (int32_t alias : rows)
    if (user_alias.row_exists(alias)) check_alias(alias);
}

void delete_orphan_webpages() {
  const resultset rows = webpages.all_rows();
  for (int32_t id : rows) {
    const str domain = webpages.get(id, col_webpages_domain);
    const str account = webpages.get(id, col_webpages_user);
    if ((!domain.empty() && !domains.row_exists(domain.to_int())) ||
        (!account.empty() && !users.row_exists(account.to_int())))
      webpages.delete_row(id);
  }
}

const char* const account_type_tables[] = {"extensions", "attendants",  "callingcards", "hunts",
                                           "hoots",      "srvflags",    "ivrnodes",     "alerts",
                                           "acds",       "conferences", "orbits"};

void check_co_lines() {
  const resultset rows = colines.all_rows();
  for (int32_t line : rows) {
    if (!colines.row_exists(line)) continue;
    colines.set(line, col_colines_user, str(), false, true);
    colines.set(line, col_colines_ts, str(), false, true);
    colines.set(line, col_colines_leg, str(), true, true);
    const int32_t account =
        users.find2(col_users_id, str::str_int(line), col_users_type, str("colines"));
    if (account != 0 && trunks.row_exists(colines.get(line, col_colines_trunk).to_int())) continue;
    if (should_log(log_cat_general, 0))
      say(0, str::format("Database sanity check: Deleting coline %d", fmt_int(line)));
    if (account != 0) delete_account(account);
    colines.delete_row(line);
  }
}

void fill_trunk_headers() {
  const resultset rows = trunks.all_rows();
  for (int32_t trunk : rows)
    if (trunks.get(trunk, col_trunks_hf).empty()) set_default_trunk_headers(trunk);
}

// An mp3 name comes from a table cell: only a file inside the media
// directories is removed.
void delete_messages_without_audio() {
  const resultset rows = messages.all_rows();
  for (int32_t message : rows) {
    const str file = messages.get(message, col_messages_filename);
    if (file.empty() || file_has_content(file)) continue;
    const str mp3 = messages.get(message, col_messages_mp3);
    if (!mp3.empty()) {
      if (is_media_file_name(mp3)) {
        remove_file(mp3, true);
      } else if (should_log(log_cat_general, 2)) {
        say(2, str::format("Not removing %s: not a media file name", fmt_str(mp3)));
      }
    }
    if (should_log(log_cat_general, 2))
      say(2, str::format("Deleting message %d because the associated file %s is not present",
                         fmt_int(message), fmt_str(file)));
    messages.delete_row(message);
  }
}

// Three settings of the settings file became domain settings.
void move_retired_settings() {
  if (retired_recording_migration) {
    const resultset rows = domains.all_rows();
    for (int32_t domain : rows) {
      domains.set(domain, col_domains_record_start, retired_record_start, false, true);
      domains.set(domain, col_domains_record_end, retired_record_end, true, true);
    }
    save_registry_file();
  }
  if (!retired_mailbox_call.empty()) {
    const resultset rows = domains.all_rows();
    for (int32_t domain : rows)
      domains.set(domain, col_domains_mailbox_call, retired_mailbox_call, true, true);
  }
  if (!retired_mailbox_call.empty() || retired_recording_migration) save_registry_file();
}

// Names of 1.x kept first and last name together in display_name.
void split_extension_names() {
  if (extensions.row_count() > 0 && should_log(log_cat_general, 0))
    say(0, str("Upgrading from 1.x to 2.0"));
  const resultset rows = extensions.all_rows();
  for (int32_t id : rows) {
    if (!extensions.get(id, col_extensions_first_name).empty()) continue;
    const str display = extensions.get(id, col_extensions_display_name);
    extensions.set(id, col_extensions_first_name, display.field(0, ' '), false, true);
    extensions.set(id, col_extensions_display_name, display.field_rest(1, ' '), true, true);
  }
}

void upgrade_by_version(int32_t data_version) {
  if (data_version < 200) {
    split_extension_names();
    ctrl_write_registry(reg_version, str("2.0.4"), true);
  }
  if (data_version < 500) ctrl_write_registry(reg_version, str("5.1.0"), true);
}

void check_extension_call_records() {
  const resultset undated = cdre.select(col_cdre_sd, str());
  for (int32_t id : undated) {
    const str stamp = cdr_date_stamp(cdre.get(id, col_cdre_u).to_int(), cdre.get(id, col_cdre_s));
    cdre.set(id, col_cdre_sd, stamp, true);
  }
  const int32_t total = cdre.size();
  if (total > 8 && cdre.count(col_cdre_f, str()) > total / 2) cdre.rebuild_index();
}

void check_app_registrations() {
  const resultset rows = fcmregs.all_rows();
  for (int32_t id : rows) {
    if (!fcmregs.get(id, col_fcmregs_domain).empty()) continue;
    const int32_t domain = user_domain(fcmregs.get(id, col_fcmregs_user).to_int());
    if (domain != 0) {
      fcmregs.set(id, col_fcmregs_domain, str::str_int(domain), true, true);
    } else {
      fcmregs.delete_row(id);
    }
  }
}

}  // namespace

void check_account_type_table(table& type_table, const str& type_name) {
  const resultset rows = type_table.all_rows();
  for (int32_t row : rows) {
    if (users.find2(col_users_id, str::str_int(row), col_users_type, type_name) != 0) continue;
    if (should_log(log_cat_general, 0))
      say(0, str::format("Database sanity check: Deleting account %d (type %s)", fmt_int(row),
                         fmt_str(type_name)));
    type_table.delete_row(row);
  }
  const resultset accounts = users.select(col_users_type, type_name);
  for (int32_t account : accounts) {
    if (!users.row_exists(account)) continue;
    if (type_table.row_exists(users.get(account, col_users_id).to_int())) continue;
    if (should_log(log_cat_general, 0))
      say(0, str::format("Database sanity check: Deleting account %d (%s)", fmt_int(account),
                         fmt_str(user_address(account))));
    user_alias.delete_where(col_user_alias_user, str::str_int(account));
    delete_account(account);
  }
}

void set_default_trunk_headers(int32_t trunk_id) {
  if (!trunks.row_exists(trunk_id)) return;
  trunks.set(trunk_id, col_trunks_hru, str("{request-uri}"), false, true);
  trunks.set(trunk_id, col_trunks_hf, str("{from}"), false, true);
  trunks.set(trunk_id, col_trunks_ht, str("{to}"), false, true);
  trunks.set(trunk_id, col_trunks_hpai, str(), false, true);
  trunks.set(trunk_id, col_trunks_hppi, str(), false, true);
  trunks.set(trunk_id, col_trunks_hrpi, str(), false, true);
  trunks.set(trunk_id, col_trunks_hpr, str(), false, true);
  trunks.set(trunk_id, col_trunks_user_defined_hdr, str(), false, true);
  trunks.set(trunk_id, col_trunks_hcv, str(), true, true);
}

void database_sanity_check() {
  const cell_set undecryptable = find_undecryptable_credentials();
  write_file(str(" "), str("recordings/index.txt"));
  wipe_pending_files();
  delete_broken_registrations();
  fix_phones_without_domain();
  const int32_t data_version = stored_data_version();
  check_domains();
  check_aliases();
  delete_orphan_webpages();
  check_accounts(data_version, undecryptable);
  for (const char* name : account_type_tables)
    check_account_type_table(find_table(str(name)), str(name));
  check_co_lines();
  fill_trunk_headers();
  create_default_mohs();
  delete_messages_without_audio();
  move_retired_settings();
  upgrade_by_version(data_version);
  check_extension_call_records();
  check_app_registrations();
}
