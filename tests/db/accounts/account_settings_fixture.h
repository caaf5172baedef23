// Shared set-up of the account-setting and password tests: the account
// tables kept in memory only (restored afterwards), their columns, and small
// builders for accounts of a type.
//
// Header-only, for the db tests alone; everything runs on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "db/schema/catalogue.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/str.h"
#include "tests/support/test_util.h"

namespace account_settings_test {

inline str s(const char* text) { return str(text); }
inline std::string t(const str& text) { return to_std(text); }

class account_tables : public ::testing::Test {
 protected:
  void SetUp() override {
    for (table* each : touched) {
      saved_persist.push_back(each->persist);
      each->set_persist(false);
      each->clear();
    }
    // The real columns, in catalogue order; declaring again changes nothing.
    for (const schema_table& each : schema_catalogue) {
      if (each.memory != nullptr) schema_declare_table(each);
    }
    for (int index : {reg_password_policy, reg_password_history, reg_password_duration,
                      reg_language_audio, reg_language_tones})
      saved_settings.push_back(ctrl_read_registry(index));
    domain = domains.create_row(false);
    domains.set(domain, s("name"), s("example.com"), false, false);
  }

  void TearDown() override {
    int i = 0;
    for (int index : {reg_password_policy, reg_password_history, reg_password_duration,
                      reg_language_audio, reg_language_tones})
      ctrl_write_registry(index, saved_settings[i++], false);
    i = 0;
    for (table* each : touched) {
      each->clear();
      each->set_persist(saved_persist[i++]);
    }
  }

  // A users row of the type with its primary name and, unless the type has
  // no table or with_row is false, its type row (sub-id differs from the
  // account id on purpose).
  int32_t make_account(const char* type, table* type_table, const char* name, bool with_row = true) {
    int32_t account = users.create_row(false);
    int32_t alias = user_alias.create_row(false);
    user_alias.set(alias, s("user"), str::str_int(account), false, false);
    user_alias.set(alias, s("domain"), str::str_int(domain), false, false);
    user_alias.set(alias, s("name"), s(name), false, false);
    int32_t sub_id = 0;
    if (type_table != nullptr) {
      int32_t scratch = type_table->create_row(false);
      type_table->delete_row(scratch);
      sub_id = scratch + 100;
      if (with_row) type_table->make_row(sub_id);
    }
    users.set(account, s("type"), s(type), false, false);
    users.set(account, s("id"), str::str_int(sub_id), false, false);
    users.set(account, s("alias"), str::str_int(alias), false, false);
    users.set(account, s("domain"), str::str_int(domain), false, false);
    return account;
  }

  int32_t make_extension(const char* name) { return make_account("extensions", &extensions, name); }

  int32_t sub_id(int32_t account) const { return users.get(account, s("id")).to_int(); }

  int32_t domain = 0;

 private:
  std::vector<table*> touched = {&users,  &extensions,    &conferences, &hunts, &user_alias,
                                 &cells,  &registrations, &domains};
  std::vector<bool> saved_persist;
  std::vector<str> saved_settings;
};

}  // namespace account_settings_test
