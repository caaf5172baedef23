#include "db/data/permission_migration.h"

#include <map>
#include <vector>

#include "db/data/group_merge.h"
#include "db/row_file.h"
#include "db/schema/tables.h"
#include "foundation/encoding.h"
#include "foundation/file_util.h"
#include "foundation/log.h"
#include "foundation/str_util.h"
#include "pbx/account_list_standin.h"
#include "pbx/pattern_match.h"
#include "pbx/user_accessors.h"
#include "provisioning/phone_display_standin.h"
#include "web/translate_standin.h"

const char* const legacy_permissions_file = "legacy_permissions.bin";
const char* const permissions_migrated_file = "permissions_migrated.txt";
bool (*permission_migration_interrupt)(int32_t domain) = nullptr;

namespace {

// The old columns, by the table whose rows held them.
struct legacy_columns {
  const char* table;
  std::vector<const char*> columns;
};

const std::vector<legacy_columns>& legacy_layout() {
  static const std::vector<legacy_columns>* layout = new std::vector<legacy_columns>{
      {"users", {"dialog_subscribe"}},
      {"extensions",
       {"use_app", "use_web", "adrbook_manager", "teach", "barge", "listen", "mixin", "disturb",
        "picom", "cleanup", "predir", "all_recs", "playrec", "pcall", "pcc", "acd_manager"}},
      {"hoots", {"perm"}},
      {"acds", {"admin"}},
      {"ivrnodes", {"admin"}},
      {"attendants", {"admin"}},
  };
  return *layout;
}

void log_general(int level, const str& text) {
  if (should_log(log_cat_general, level))
    log_add_message_global(log_cat_general, level, 0, text, empty_str);
}

// Snapshot cells are named "<table>/<row id>/<column>".
str snapshot_key(const str& table_name, int32_t id, const str& column) {
  str key = table_name;
  key.append_char('/');
  key += str::str_int(id);
  key.append_char('/');
  key += column;
  return key;
}

void append_big_endian(str& out, uint32_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
    out.append_char(static_cast<char>((value >> shift) & 0xff));
}

// One cell in the binary row-file form, kept as stored: an encrypted value
// stays encrypted (its key is not known before the settings are loaded).
void append_snapshot_cell(str& out, const str& name, const row_cell& cell, row_form form) {
  const str value = cell.encrypted && form == row_form_xml ? base64_decode(cell.value) : cell.value;
  append_big_endian(out, static_cast<uint32_t>(name.length()) | (cell.encrypted ? 0x8000u : 0u), 2);
  out += name;
  append_big_endian(out, static_cast<uint32_t>(value.length()), 4);
  out += value;
}

// The values of the snapshot in use; empty when the row files are read.
struct snapshot_state {
  bool in_use = false;
  std::map<str, str> values;
};

snapshot_state& snapshot() {
  static snapshot_state* state = new snapshot_state;
  return *state;
}

// False when the file is missing; a damaged file is logged and removed.
bool load_snapshot() {
  snapshot_state& s = snapshot();
  s.values.clear();
  s.in_use = false;
  const str path(legacy_permissions_file);
  const str text = read_file(path, true);
  if (text.empty()) return false;
  std::vector<row_cell> cells;
  const row_form form = parse_row_cells(text, path, cells);
  if (form == row_form_none) {
    log_general(0, str::format("Permission snapshot %s is damaged, ignoring it", fmt_str(path)));
    remove_file(path);
    return false;
  }
  for (const row_cell& cell : cells) s.values[cell.name] = row_cell_text(cell, form);
  s.in_use = true;
  return true;
}

// Whether every row of the group tables is on disk as it is in memory: a
// row whose save failed stays marked changed.
bool group_tables_saved() {
  for (const table* t : {&groups, &group_members, &group_access, &group_permissions}) {
    const resultset rows = t->all_rows();
    for (int32_t id : rows) {
      const table_row* row = t->find_row(id);
      if (row && row->changed) return false;
    }
  }
  return true;
}

// Every cell of a group row passes the record-change hook.
void set_cell(table& t, int32_t row, const str& column, const str& value, bool save) {
  t.set(row, column, value, save, true);
}

// An old value of a row: from the snapshot while one is in use, else from
// the row's file.
str legacy_value(const table& t, int32_t id, const char* column) {
  const snapshot_state& s = snapshot();
  if (!s.in_use) return load_row_file(t, id, str(column));
  auto it = s.values.find(snapshot_key(t.name, id, str(column)));
  return it == s.values.end() ? str() : it->second;
}

// A row of group_members, group_access or group_permissions (all keyed by
// ref); it counts as written only when its last cell is.
int32_t create_ref_row(table& t, int32_t group, const str& column, const str& value) {
  const int32_t row = t.create_row(true);
  set_cell(t, row, col_group_members_ref, str::str_int(group), false);
  set_cell(t, row, column, value, true);
  return row;
}

str label(const char* file, const char* item, const str& language) {
  return translate_text(str(file), str(item), language);
}

str listed_group_name(const str& label_text, int32_t account) {
  return str::format("%s (%s)", fmt_str(label_text), fmt_str(user_name(account)));
}

// The domain's extensions that the list admits, ascending.
resultset listed_extensions(int32_t domain, const str& list) {
  const resultset extensions_of_domain =
      users.select2(col_users_domain, str::str_int(domain), col_users_type, str("extensions"));
  resultset targets;
  for (int32_t account : extensions_of_domain)
    if (account_in_list(account, list, false)) targets.push_back(account);
  return targets;
}

void migrate_subscription_list(int32_t domain, int32_t account, const resultset& accounts,
                               const str& list) {
  if (list.empty()) return;
  if (list.equals_cstring("*")) {
    create_public_group(domain, str(), str("pickup"), resultset::resultset_one(account));
    return;
  }
  if (list.equals_cstring("*:np")) {
    create_public_group(domain, str(), str("blf"), resultset::resultset_one(account));
    return;
  }
  resultset pickup_set, blf_set;
  for (int32_t other : accounts) {
    if (other == account) continue;
    bool matched = false, pickup = false;
    match_subscription_list(other, account, list, matched, pickup);
    if (pickup)
      pickup_set.push_back(other);
    else if (matched)
      blf_set.push_back(other);
  }
  const char* words[] = {"pickup", "blf"};
  const resultset* sets[] = {&pickup_set, &blf_set};
  for (int k = 0; k < 2; ++k) {
    if (sets[k]->empty()) continue;
    const int32_t group = create_group(domain, str());
    add_group_permission(group, str(words[k]));
    add_group_members(group, resultset::resultset_one(account));
    set_group_specific(group, *sets[k]);
  }
}

void migrate_acd_manager(int32_t domain, int32_t account, const str& value, const str& language) {
  if (value.empty() || value.equals_cstring("false")) return;
  const str text = label("dom_groups", "manageacd", language);
  if (value.equals_cstring("true")) {
    migrate_grant_setting(domain, account, text, str("acd"), str("*"));
    return;
  }
  std::vector<str> fields = split_str(value, ':');
  std::vector<str> names;
  for (size_t i = 1; i < fields.size(); ++i) names.push_back(user_name(fields[i].to_int()));
  migrate_grant_setting(domain, account, text, str("acd"), join_vector(names, ' '));
}

struct grant_step {
  const char* column;
  const char* file;
  const char* item;
  const char* word;
};

const grant_step extension_grants[] = {
    {"teach", "usr_core_feature_codes", "36", "teach"},
    {"barge", "usr_core_feature_codes", "34", "barge"},
    {"listen", "usr_core_feature_codes", "35", "listen"},
    {"mixin", "usr_core_feature_codes", "mixin", "mixin"},
    {"disturb", "usr_core_feature_codes", "disturb", "disturb"},
    {"picom", "usr_core_feature_codes", "intercom", "intercom"},
    {"cleanup", "usr_core_feature_codes", "cleanup", "cleanup"},
    {"predir", "usr_core_feature_codes", "redir", "redir"},
};

const grant_step extension_admits[] = {
    {"pcall", "dom_groups", "call", "call"},
    {"pcc", "dom_groups", "cell", "cell"},
};

// The old lists of paging groups, ACDs, IVR nodes and attendants name the
// extensions allowed to use that account; the checks take the extension as
// the member and the account as the target, so these become admit groups.
struct service_step {
  const char* type;
  table* settings;
  const char* column;
  const char* file;
  const char* item;
  const char* word;
};

const service_step service_steps[] = {
    {"hoots", &hoots, "perm", "dom_ptt", "8", "page"},
    {"acds", &acds, "admin", "dom_acd", "15", "manivr"},
    {"ivrnodes", &ivrnodes, "admin", "dom_ivrnode", "9", "manivr"},
    {"attendants", &attendants, "admin", "dom_att", "19", "manivr"},
};

struct domain_sets {
  int32_t extension_count = 0;
  resultset app, web, adrbook;
};

void migrate_extension(int32_t domain, int32_t account, int32_t row, const str& language,
                       domain_sets& sets) {
  ++sets.extension_count;
  if (!legacy_value(extensions, row, "use_app").equals_cstring("false")) sets.app.push_back(account);
  if (!legacy_value(extensions, row, "use_web").equals_cstring("false")) sets.web.push_back(account);
  if (legacy_value(extensions, row, "adrbook_manager").equals_cstring("true"))
    sets.adrbook.push_back(account);
  for (const grant_step& step : extension_grants)
    migrate_grant_setting(domain, account, label(step.file, step.item, language), str(step.word),
                          legacy_value(extensions, row, step.column));
  const str all_recs = legacy_value(extensions, row, "all_recs");
  if (all_recs.equals_cstring("true"))
    migrate_grant_setting(domain, account, label("dom_groups", "manrec", language), str("manrec"),
                          legacy_value(extensions, row, "playrec"));
  else if (!all_recs.empty())
    migrate_grant_setting(domain, account, label("dom_groups", "playrec", language),
                          str("playrec"), legacy_value(extensions, row, "playrec"));
  for (const grant_step& step : extension_admits)
    migrate_admit_setting(domain, account, label(step.file, step.item, language), str(step.word),
                          legacy_value(extensions, row, step.column));
  migrate_acd_manager(domain, account, legacy_value(extensions, row, "acd_manager"), language);
}

bool migration_done() { return file_has_content(str(permissions_migrated_file)); }

// A failed write is logged by write_file; the next start then looks for old
// settings once more and finds none to migrate.
void mark_migration_done() {
  if (migration_done()) return;
  write_file(str("Old permission settings are migrated into groups\n"), str(permissions_migrated_file));
}

void clear_group_tables() {
  groups.clear();
  group_members.clear();
  group_access.clear();
  group_permissions.clear();
}

}  // namespace

void capture_legacy_permissions() {
  const str path(legacy_permissions_file);
  if (file_has_content(path)) return;  // kept from a start that did not finish
  if (migration_done()) return;
  std::vector<int32_t> ids;
  list_row_files(str("groups"), ids);
  if (!ids.empty()) return;
  str out("TLVB");
  const int32_t empty_length = out.length();
  for (const legacy_columns& layout : legacy_layout()) {
    const str directory(layout.table);
    ids.clear();
    list_row_files(directory, ids);
    for (int32_t id : ids) {
      const str file = row_file_path(directory, id);
      std::vector<row_cell> cells;
      const row_form form = parse_row_cells(read_file(file, true), file, cells);
      for (const row_cell& cell : cells) {
        for (const char* column : layout.columns) {
          if (!cell.name.equals_cstring(column)) continue;
          append_snapshot_cell(out, snapshot_key(directory, id, cell.name), cell, form);
        }
      }
    }
  }
  if (out.length() == empty_length) return;
  if (!write_file(out, path))
    log_general(0, str::format("Could not keep the old permission settings in %s", fmt_str(path)));
}

void migrate_permissions_to_groups() {
  const bool from_snapshot = load_snapshot();
  if (from_snapshot) {
    // The snapshot outlives the migration only when a start ended during
    // it: whatever groups exist are that start's partial work.
    if (groups.row_count() != 0) {
      log_general(1, str("Permission migration did not finish last time, running it again"));
      clear_group_tables();
    }
  } else if (groups.row_count() != 0 || migration_done()) {
    mark_migration_done();
    return;
  }
  const resultset all_domains = domains.all_rows();
  for (int32_t domain : all_domains) {
    migrate_domain_permissions(domain);
    if (permission_migration_interrupt && permission_migration_interrupt(domain)) {
      snapshot().values.clear();
      snapshot().in_use = false;
      return;
    }
  }
  snapshot().values.clear();
  snapshot().in_use = false;
  if (!group_tables_saved()) {
    if (from_snapshot)
      log_general(0, str::format("Not all permission groups could be written; keeping %s for the next start",
                                 fmt_cstring(legacy_permissions_file)));
    return;
  }
  // The mark before the snapshot goes: a start ended in between finds the
  // snapshot, which still wins over the mark, and migrates again.
  mark_migration_done();
  if (from_snapshot) remove_file(str(legacy_permissions_file));
}

void migrate_domain_permissions(int32_t domain) {
  const str language = domain_web_language(domain);
  domain_sets sets;
  const resultset accounts = users.select(col_users_domain, str::str_int(domain));
  for (int32_t account : accounts) {
    migrate_subscription_list(domain, account, accounts,
                              legacy_value(users, account, "dialog_subscribe"));
    const str type = users.get(account, col_users_type);
    const int32_t row = users.get(account, col_users_id).to_int();
    if (type.equals_cstring("extensions")) {
      migrate_extension(domain, account, row, language, sets);
      continue;
    }
    for (const service_step& step : service_steps) {
      if (!type.equals_cstring(step.type)) continue;
      migrate_admit_setting(domain, account, label(step.file, step.item, language), str(step.word),
                            legacy_value(*step.settings, row, step.column));
    }
  }
  if (static_cast<int64_t>(sets.app.size()) < sets.extension_count)
    create_public_group(domain, label("dom_groups", "app", language), str("app"), sets.app);
  if (static_cast<int64_t>(sets.web.size()) < sets.extension_count)
    create_public_group(domain, label("dom_groups", "web", language), str("web"), sets.web);
  if (!sets.adrbook.empty())
    create_public_group(domain, label("dom_groups", "manageadrbook", language), str("adrbook"),
                        sets.adrbook);
  merge_equal_groups(domain);
  name_unnamed_groups(domain);
}

int32_t create_group(int32_t domain, const str& name) {
  const int32_t group = groups.create_row(true);
  set_cell(groups, group, col_groups_name, name, false);
  set_cell(groups, group, col_groups_domain, str::str_int(domain), true);
  return group;
}

void add_group_permission(int32_t group, const str& word) {
  create_ref_row(group_permissions, group, col_group_permissions_name, word);
}

void add_group_members(int32_t group, const resultset& accounts) {
  for (int32_t account : accounts) create_ref_row(group_members, group, col_group_members_user, str::str_int(account));
}

void set_group_specific(int32_t group, const resultset& accounts) {
  set_cell(groups, group, col_groups_scope, str("specific"), true);
  for (int32_t account : accounts) create_ref_row(group_access, group, col_group_access_user, str::str_int(account));
}

int32_t create_public_group(int32_t domain, const str& name, const str& word,
                            const resultset& accounts) {
  const int32_t group = create_group(domain, name);
  set_cell(groups, group, col_groups_scope, str("public"), true);
  add_group_permission(group, word);
  add_group_members(group, accounts);
  return group;
}

void match_subscription_list(int32_t candidate, int32_t, const str& list, bool& matched,
                             bool& pickup) {
  matched = false;
  pickup = false;
  const str name = user_name(candidate);
  for (const str& entry : split_str(list, ' ')) {
    const str first = entry.field(0, ':');
    if (first.empty()) continue;
    if (!pattern_match(name, first)) continue;
    matched = true;
    if (!entry.field(1, ':').equals_cstring("np")) pickup = true;
  }
}

void migrate_grant_setting(int32_t domain, int32_t account, const str& label_text, const str& word,
                           const str& value) {
  if (value.empty()) return;
  if (value.equals_cstring("*")) {
    const int32_t group = create_group(domain, label_text);
    set_cell(groups, group, col_groups_scope, str("public"), true);
    add_group_permission(group, word);
    add_group_members(group, resultset::resultset_one(account));
    return;
  }
  const resultset targets = listed_extensions(domain, value);
  if (targets.empty()) return;
  const int32_t group = create_group(domain, listed_group_name(label_text, account));
  add_group_permission(group, word);
  add_group_members(group, resultset::resultset_one(account));
  set_group_specific(group, targets);
}

void migrate_admit_setting(int32_t domain, int32_t account, const str& label_text, const str& word,
                           const str& value) {
  if (value.empty() || value.equals_cstring("*")) return;
  const resultset targets = listed_extensions(domain, value);
  if (targets.empty()) return;
  const int32_t group = create_group(domain, listed_group_name(label_text, account));
  add_group_permission(group, word);
  add_group_members(group, targets);
  set_group_specific(group, resultset::resultset_one(account));
}

void name_unnamed_groups(int32_t domain) {
  const str word = label("usr_im", "group", domain_web_language(domain));
  int32_t counter = 1;
  const resultset domain_groups = groups.select(col_groups_domain, str::str_int(domain));
  for (int32_t group : domain_groups) {
    if (!groups.get(group, col_groups_name).empty()) continue;
    set_cell(groups, group, col_groups_name, str::format("%s %d", fmt_str(word), fmt_int(counter)),
             true);
    ++counter;
  }
}
