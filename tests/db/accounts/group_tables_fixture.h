// Shared set-up of the account-kind, permission-group and wipe-list tests:
// the tables they touch kept in memory only (emptied before and after each
// test, their persist flags restored), the real schema columns, and small
// builders for domains, accounts, groups and their rows.
//
// Header-only, for the db tests alone; everything runs on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "db/schema/catalogue.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/str.h"
#include "tests/support/test_util.h"

namespace group_test {

inline str s(const char* text) { return str(text); }

class group_tables : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const schema_table& each : schema_catalogue) {
      if (each.memory != nullptr) schema_declare_table(each);
    }
    for (table* each : touched) {
      saved_persist.push_back(each->persist);
      each->set_persist(false);
      each->clear();
    }
    saved_language = ctrl_read_registry(reg_language_audio);
    domain = add_domain("a.example");
  }

  void TearDown() override {
    ctrl_write_registry(reg_language_audio, saved_language, false);
    size_t i = 0;
    for (table* each : touched) {
      each->clear();
      each->set_persist(saved_persist[i++]);
    }
  }

  static int32_t add_domain(const char* name) {
    const int32_t id = domains.create_row(false);
    domains.set(id, s("name"), s(name), false, false);
    return id;
  }

  // An account of the type with one alias (stored lower-cased, as the
  // account code stores names) and, for an extension, its settings row.
  static int32_t add_account(int32_t in_domain, const char* type, const char* name,
                             const char* usage = "", const char* disabled = "") {
    const int32_t account = users.create_row(false);
    const int32_t alias = user_alias.create_row(false);
    user_alias.set(alias, s("user"), str::str_int(account), false, false);
    user_alias.set(alias, s("domain"), str::str_int(in_domain), false, false);
    user_alias.set(alias, s("name"), s(name).to_lower(), false, false);
    int32_t sub_id = 0;
    if (str(type) == s("extensions")) {
      // The settings row id differs from the account id on purpose.
      sub_id = account + 500;
      extensions.make_row(sub_id);
      extensions.set(sub_id, s("euse"), s(usage), false, false);
    }
    users.set(account, s("type"), s(type), false, false);
    users.set(account, s("id"), str::str_int(sub_id), false, false);
    users.set(account, s("alias"), str::str_int(alias), false, false);
    users.set(account, s("domain"), str::str_int(in_domain), false, false);
    users.set(account, s("disabled"), s(disabled), false, false);
    return account;
  }
  int32_t add_extension(const char* name, const char* usage = "") {
    return add_account(domain, "extensions", name, usage);
  }

  // A group of the domain with its scope and blank-separated words.
  static int32_t add_group(int32_t in_domain, const char* scope, const char* words,
                           const char* owner = "") {
    const int32_t group = groups.create_row(false);
    groups.set(group, s("domain"), str::str_int(in_domain), false, false);
    groups.set(group, s("scope"), s(scope), false, false);
    groups.set(group, s("owner"), s(owner), false, false);
    for (const str& word : split_words(words)) {
      const int32_t row = group_permissions.create_row(false);
      group_permissions.set(row, s("ref"), str::str_int(group), false, false);
      group_permissions.set(row, s("name"), word, false, false);
    }
    return group;
  }
  int32_t add_group(const char* scope, const char* words) { return add_group(domain, scope, words); }

  static void add_member_text(int32_t group, const str& user) {
    const int32_t row = group_members.create_row(false);
    group_members.set(row, s("ref"), str::str_int(group), false, false);
    group_members.set(row, s("user"), user, false, false);
  }
  static void add_member(int32_t group, int32_t account) {
    add_member_text(group, str::str_int(account));
  }
  static void add_access(int32_t group, int32_t account) {
    const int32_t row = group_access.create_row(false);
    group_access.set(row, s("ref"), str::str_int(group), false, false);
    group_access.set(row, s("user"), str::str_int(account), false, false);
  }

  static std::vector<int32_t> ids(const resultset& set) {
    std::vector<int32_t> out;
    for (int32_t id : set) out.push_back(id);
    return out;
  }

  int32_t domain = 0;

 private:
  static std::vector<str> split_words(const char* words) {
    std::vector<str> out;
    std::string all(words), word;
    for (char c : all + " ") {
      if (c != ' ') {
        word += c;
      } else if (!word.empty()) {
        out.push_back(from_std(word));
        word.clear();
      }
    }
    return out;
  }

  std::vector<table*> touched = {&domains, &users, &user_alias, &extensions, &groups,
                                 &group_members, &group_access, &group_permissions, &legs,
                                 &wipers};
  std::vector<bool> saved_persist;
  str saved_language;
};

}  // namespace group_test
