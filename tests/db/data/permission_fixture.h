// Shared set-up of the permission migration and group merge tests: every
// table registered in a fresh working directory, accounts whose old
// permission settings are written straight into their row files (the schema
// no longer declares those columns), a few translations, and a readable
// view of a domain's groups.
//
// Header-only, for the db tests alone; everything runs on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/accounts/permissions.h"
#include "db/data/permission_migration.h"
#include "db/row_file.h"
#include "db/schema/tables.h"
#include "db/settings/settings_load.h"
#include "foundation/file_util.h"
#include "pbx/user_accessors.h"
#include "tests/db/data/load_fixture.h"
#include "web/translate_standin.h"

namespace permission_test {

using cells = std::vector<std::pair<std::string, std::string>>;

class permission_dir : public load_test::load_dir {
 protected:
  void SetUp() override {
    load_dir::SetUp();
    load_registry();
    register_tables();
    // Another fixture may have left a table unstored; these must write files.
    for (table* t : {&domains, &users, &user_alias, &extensions, &hoots, &acds, &ivrnodes,
                     &attendants, &groups, &group_members, &group_access, &group_permissions})
      t->set_persist(true);
    translations.clear();
    permission_migration_interrupt = nullptr;
  }
  void TearDown() override {
    translations.clear();
    permission_migration_interrupt = nullptr;
    load_dir::TearDown();
  }

  static void translate(const char* file, const char* item, const char* text) {
    translations[str(file) + str("/") + str(item) + str("/en")] = str(text);
  }

  // The row file written by hand, old columns and all, then read in.
  static void write_row(table& t, int32_t id, const cells& values) {
    std::string xml = "<row>";
    for (const auto& [column, value] : values) xml += "<" + column + ">" + value + "</" + column + ">";
    xml += "</row>";
    ASSERT_TRUE(write_file(from_std(xml), row_file_path(t.name, id)));
    read_row(t, id);
  }

  static int32_t add_domain(const char* name) {
    return row(domains, {{"name", name}, {"lang_web", "en"}});
  }

  // An account of the type named `name`; `old` goes into its settings row,
  // `subscribe` (when given) is its old dialog-subscription list.
  static int32_t add_account(int32_t domain, const char* type, const char* name,
                             const cells& old = {}, const char* subscribe = nullptr) {
    table& settings = find_table(str(type));
    const int32_t settings_row = settings.next_id;
    write_row(settings, settings_row, old);
    const int32_t account = users.next_id;
    const int32_t alias = row(user_alias, {{"user", std::to_string(account)},
                                           {"domain", std::to_string(domain)},
                                           {"name", name}});
    cells user = {{"domain", std::to_string(domain)},
                  {"type", type},
                  {"id", std::to_string(settings_row)},
                  {"alias", std::to_string(alias)}};
    if (subscribe) user.push_back({"dialog_subscribe", subscribe});
    write_row(users, account, user);
    return account;
  }

  static std::string names_of(const resultset& accounts) {
    std::string out;
    for (int32_t a : accounts) out += (out.empty() ? "" : " ") + to_std(user_name(a));
    return out;
  }

  // One line per group of the domain, ascending id:
  // "name|scope|words|members|access", sets in their natural order.
  static std::vector<std::string> view(int32_t domain) {
    std::vector<std::string> out;
    for (int32_t g : groups.select(str("domain"), str::str_int(domain))) {
      std::set<std::string> words;
      for (int32_t p : group_permissions.select(str("ref"), str::str_int(g)))
        words.insert(to_std(group_permissions.get(p, str("name"))));
      std::string word_text;
      for (const std::string& w : words) word_text += (word_text.empty() ? "" : " ") + w;
      out.push_back(to_std(groups.get(g, str("name"))) + "|" + to_std(groups.get(g, str("scope"))) +
                    "|" + word_text + "|" + names_of(get_group_member_accounts(g)) + "|" +
                    names_of(get_group_access_accounts(g)));
    }
    return out;
  }

  static int32_t group_rows() {
    return groups.row_count() + group_members.row_count() + group_access.row_count() +
           group_permissions.row_count();
  }
};

}  // namespace permission_test
