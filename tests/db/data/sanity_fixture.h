// Shared set-up of the consistency check tests: the settings loaded from a
// settings file of known key and every table registered in a fresh working
// directory (from load_fixture.h), plus builders for domains, accounts and
// rows, and readers of cells as std::string.
//
// Header-only, for the db tests alone; everything runs on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "db/data/sanity_check.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "db/settings/settings_load.h"
#include "pbx/acd_upgrade_standin.h"
#include "tests/db/data/load_fixture.h"
#include "tests/support/test_util.h"

namespace sanity_test {

using row_cells = std::vector<std::pair<const char*, std::string>>;

class sanity_dir : public load_test::load_dir {
 protected:
  void SetUp() override {
    load_test::load_dir::SetUp();
    acd_settings_upgrades.clear();
    for (int i = 0; i < registry_size; ++i) saved_settings.push_back(read_registry_unchecked(i));
    saved_mask = ctrl_read_cell_key_mask();
  }
  // The settings the tests loaded go, so later tests see the key and
  // version they had before.
  void TearDown() override {
    acd_settings_upgrades.clear();
    load_test::load_dir::TearDown();
    for (int i = 0; i < registry_size; ++i)
      set_registry_value(i, saved_settings[static_cast<size_t>(i)]);
    ctrl_write_cell_key_mask(saved_mask);
    retired_record_start.clear();
    retired_record_end.clear();
    retired_mailbox_call.clear();
    retired_recording_migration = false;
  }

  // Settings from "pbx.xml" with the given further elements, then every table.
  void load(const std::string& elements = "<version>5.1.0</version>") {
    write_settings(elements);
    load_registry();
    register_tables();
    // Other fixtures of the same program may leave a table unstored.
    for (const schema_table& t : schema_catalogue)
      if (t.memory && t.persist_setting < 0) t.memory->set_persist(true);
  }

  // Starts over in a new empty working directory (tables emptied in memory).
  void fresh_dir() {
    for (const schema_table& t : schema_catalogue) {
      if (t.memory) t.memory->clear();
      if (t.disk) t.disk->clear();
    }
    ASSERT_TRUE(dir.remove());
    ASSERT_TRUE(dir.create("sanity_"));
    ASSERT_TRUE(dir.enter());
  }

  static int32_t add(table& t, const row_cells& values) { return row(t, values); }
  // A row with a chosen id.
  static int32_t add_at(table& t, int32_t id, const row_cells& values) {
    t.make_row(id);
    if (id >= t.next_id) t.next_id = id + 1;
    for (const auto& [column, value] : values)
      t.set(id, str(column), from_std(value), false, false);
    t.mark_changed(id);
    EXPECT_TRUE(t.save_row(id, false));
    return id;
  }
  static int32_t add_domain(const char* name, const row_cells& extra = {}) {
    row_cells all = extra;
    all.push_back({"name", name});
    const int32_t id = row(domains, all);
    row(domain_alias, {{"domain", std::to_string(id)}, {"name", name}});
    return id;
  }
  // An account of the type (with its type row when the type has a table)
  // and its primary alias; account 0 picks the next free id.
  static int32_t add_account(int32_t domain, const char* name, const char* type,
                             const row_cells& type_cells = {}, int32_t account = 0,
                             int32_t type_id = 0) {
    if (type_id == 0)
      type_id = is_table_name(str(type)) ? row(find_table(str(type)), type_cells) : 1;
    const row_cells user_cells = {
        {"domain", std::to_string(domain)}, {"type", type}, {"id", std::to_string(type_id)}};
    account = account != 0 ? add_at(users, account, user_cells) : row(users, user_cells);
    const int32_t alias = row(user_alias, {{"user", std::to_string(account)},
                                           {"domain", std::to_string(domain)},
                                           {"name", name},
                                           {"type", "acc"},
                                           {"display", name}});
    users.set(account, str("alias"), str::str_int(alias), true, false);
    return account;
  }
  std::vector<str> saved_settings;
  str saved_mask;

  static int32_t sub_id(int32_t account) { return users.get(account, str("id")).to_int(); }
  static std::string ext(int32_t account, const char* column) {
    return cell(extensions, sub_id(account), column);
  }
  static void set_ext(int32_t account, const char* column, const std::string& value) {
    extensions.set(sub_id(account), str(column), from_std(value), true, false);
  }
};

}  // namespace sanity_test
