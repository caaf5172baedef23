// Shared set-up of the domain and account lookup tests: the tables they use
// kept in memory only (nothing written to disk), emptied before and after
// each test, with the columns the lookups read, and small builders for
// domains, names and accounts.
//
// Header-only, for the db tests alone; everything runs on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "db/schema/tables.h"
#include "foundation/str.h"

namespace accounts_test {

class accounts_tables : public ::testing::Test {
 protected:
  void SetUp() override {
    for (table* t : all()) {
      persisted.push_back(t->persist);
      t->set_persist(false);
      t->clear();
    }
    domains.add_column(str("name"), true);
    domains.add_column(str("country_code"));
    domain_alias.add_column(str("domain"), true);
    domain_alias.add_column(str("name"), true);
    users.add_column(str("alias"));
    users.add_column(str("domain"), true);
    users.add_column(str("type"), true);
    users.add_column(str("id"), true);
    users.add_column(str("disabled"));
    user_alias.add_column(str("user"), true);
    user_alias.add_column(str("domain"), true);
    user_alias.add_column(str("name"), true);
    registrations.add_column(str("domain"), true);
    registrations.add_column(str("event"), true);
    dial_plan.add_column(str("name"));
    dial_plan.add_column(str("domain"), true);
    dial_plan.add_column(str("global"), true);
    dial_plan_entry.add_column(str("id"), true);
    for (const char* c : {"preference", "trunk", "pattern", "replacement", "cmc", "sf", "dis"})
      dial_plan_entry.add_column(str(c));
    trunks.add_column(str("name"));
    trunks.add_column(str("domain"), true);
    trunks.add_column(str("dis"));
    trunks.add_column(str("global"), true);
  }
  void TearDown() override {
    size_t k = 0;
    for (table* t : all()) {
      t->clear();
      t->set_persist(persisted[k++]);
    }
  }

  static std::vector<table*> all() {
    return {&domains, &domain_alias, &users, &user_alias, &registrations,
            &dial_plan, &dial_plan_entry, &trunks};
  }

  // A domain with its names (the first is the primary one), as stored: lower case.
  static int32_t add_domain(std::initializer_list<const char*> names) {
    const int32_t id = domains.create_row(false);
    bool first = true;
    for (const char* name : names) {
      if (first) domains.set(id, str("name"), str(name), false, false);
      first = false;
      add_domain_alias(id, name);
    }
    return id;
  }
  static int32_t add_domain_alias(int32_t domain_id, const char* name) {
    const int32_t row = domain_alias.create_row(false);
    domain_alias.set(row, str("domain"), str::str_int(domain_id), false, false);
    domain_alias.set(row, str("name"), str(name), false, false);
    return row;
  }
  // An account of the type with its names; returns the account id.
  static int32_t add_account(int32_t domain_id, const char* type,
                             std::initializer_list<const char*> names, bool disabled = false) {
    const int32_t id = users.create_row(false);
    users.set(id, str("domain"), str::str_int(domain_id), false, false);
    users.set(id, str("type"), str(type), false, false);
    users.set(id, str("id"), str::str_int(id + 1000), false, false);
    if (disabled) users.set(id, str("disabled"), str("true"), false, false);
    for (const char* name : names) add_account_alias(id, domain_id, name);
    return id;
  }
  static int32_t add_account_alias(int32_t account_id, int32_t domain_id, const char* name) {
    const int32_t row = user_alias.create_row(false);
    user_alias.set(row, str("user"), str::str_int(account_id), false, false);
    user_alias.set(row, str("domain"), str::str_int(domain_id), false, false);
    user_alias.set(row, str("name"), str(name), false, false);
    return row;
  }

  std::vector<bool> persisted;
};

}  // namespace accounts_test
