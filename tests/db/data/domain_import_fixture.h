// Shared set-up of the domain, account and extension import tests: every
// table registered in a fresh temporary working directory (restored
// afterwards), the records of the stand-ins the imports call emptied, and
// builders for rows, domains, accounts and archives.
//
// Header-only, for the db tests alone; everything runs on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "db/data/tar.h"
#include "db/schema/catalogue.h"
#include "db/schema/tables.h"
#include "foundation/file_util.h"
#include "pbx/presence_standin.h"
#include "pbx/user_macs.h"
#include "provisioning/button_defaults_standin.h"
#include "provisioning/phone_redirect_standin.h"
#include "system/failover_standin.h"
#include "tests/support/standin_records.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_util.h"

namespace import_test {

using cells = std::vector<std::pair<const char*, std::string>>;
using file_map = std::map<str, str>;

inline str s(const char* text) { return str(text); }
inline std::string t(const str& text) { return to_std(text); }

class import_tables : public ::testing::Test {
 protected:
  void SetUp() override {
    set_failover_state(false, true);
    ASSERT_TRUE(dir.create("domain_import_"));
    ASSERT_TRUE(dir.enter());
    for (const schema_table& each : schema_catalogue)
      if (each.memory) persisted.push_back(each.memory->persist);
    register_tables();
    clear_records();
  }
  void TearDown() override {
    for (int32_t r = macs.first(); r; r = macs.next(r))
      set_user_macs(r, macs.get(r, s("user")), str());
    size_t k = 0;
    for (const schema_table& each : schema_catalogue) {
      if (each.memory) {
        each.memory->clear();
        each.memory->name = str();
        each.memory->set_persist(persisted[k++]);
      } else {
        each.disk->clear();
        each.disk->name = str();
      }
    }
    dir.remove();
    clear_records();
  }
  static void clear_records() {
    rps_requests.clear();
    user_buttons.clear();
    user_button_templates.clear();
    button_lists.clear();
    button_defaults.clear();
    pickup_group_updates.clear();
  }

  static int32_t row(table& tb, const cells& values) {
    int32_t id = tb.create_row(false);
    for (const auto& [column, value] : values)
      tb.set(id, str(column), from_std(value), false, false);
    tb.save_row(id, false);
    return id;
  }
  static int32_t disk_row(disk_table& tb, const cells& values) {
    int32_t id = tb.create_row(false);
    for (const auto& [column, value] : values) tb.set(id, str(column), from_std(value), false);
    tb.save_row(id);
    return id;
  }
  static int32_t add_domain(const char* name) {
    int32_t id = row(domains, {{"name", name}});
    row(domain_alias, {{"domain", std::to_string(id)}, {"name", name}});
    return id;
  }
  // An account of the type with its type row and one alias per name, the
  // first being the primary one.
  static int32_t add_account(int32_t domain, const char* type,
                             std::initializer_list<const char*> names,
                             const cells& type_cells = {}) {
    int32_t type_id = row(find_table(str(type)), type_cells);
    int32_t account =
        row(users,
            {{"domain", std::to_string(domain)}, {"type", type}, {"id", std::to_string(type_id)}});
    bool first = true;
    for (const char* name : names) {
      int32_t alias = row(user_alias, {{"user", std::to_string(account)},
                                       {"domain", std::to_string(domain)},
                                       {"name", name},
                                       {"display", name}});
      if (first) users.set(account, s("alias"), str::str_int(alias), true, false);
      first = false;
    }
    return account;
  }
  // The type row of an account.
  static int32_t type_row(int32_t account) { return users.get(account, s("id")).to_int(); }
  static std::string cell(const table& tb, int32_t id, const char* column) {
    return to_std(tb.get(id, str(column)));
  }
  // The alias rows of an account, by name.
  static std::map<std::string, int32_t> aliases_of(int32_t account) {
    std::map<std::string, int32_t> out;
    for (int32_t a : user_alias.select(s("user"), str::str_int(account)))
      out[cell(user_alias, a, "name")] = a;
    return out;
  }
  // The archive of a document and numbered files, as one text.
  static str archive(const std::string& document, const file_map& numbered = {}) {
    tar_writer writer;
    writer.add_file(s("domain.xml"), from_std(document));
    for (const auto& [name, bytes] : numbered) writer.add_file(name, bytes);
    std::vector<str> chunks;
    writer.finish(chunks);
    str out;
    for (const str& c : chunks) out += c;
    return out;
  }
  static std::string doc(const std::string& inner) {
    return "<?xml version=\"1.0\"?>\r\n<domain version=\"1\">" + inner + "</domain>";
  }
  static bool exists(const std::string& path) { return file_has_content(from_std(path)); }
  static std::string file(const std::string& path) { return file_text(path); }

  temp_dir dir;
  std::vector<bool> persisted;
};

}  // namespace import_test
