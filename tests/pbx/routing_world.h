// The call-routing tests' world: the call tables of call_fixture.h plus the
// tables routing reads (domain names, address books, device records,
// permission groups), with helpers for named domains, extensions with
// settings, trunks and the settings the routing reads.
//
// Header-only, for pbx_tests; everything runs on the test's thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bus/setting_numbers.h"
#include "db/settings/registry.h"
#include "tests/pbx/call_fixture.h"

namespace call_test {

class routing_world : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    for (table* tb : extra_tables()) {
      tb->set_persist(false);
      tb->clear();
    }
  }
  void TearDown() override {
    for (auto it = saved_settings.rbegin(); it != saved_settings.rend(); ++it)
      ctrl_write_registry(it->first, it->second, false);
    saved_settings.clear();
    for (table* tb : extra_tables()) tb->clear();
    call_world::TearDown();
  }

  static std::vector<table*> extra_tables() {
    return {&domain_alias, &adrbook, &macs, &groups, &group_members, &group_permissions};
  }

  // A domain reached by its name.
  static int32_t named_domain(const char* name) {
    int32_t d = row(domains, {{&col_domains_name, name}});
    row(domain_alias, {{&col_domain_alias_name, name}, {&col_domain_alias_domain, n(d)}});
    return d;
  }

  // An account whose primary alias is the name, with settings of its type
  // table (extensions) set.
  static int32_t ext(int32_t d, const char* name, std::initializer_list<std::pair<const char*, const char*>> settings = {},
                     const char* type = "extensions") {
    int32_t a = account(d, name, type);
    users.set(a, col_users_alias, str::str_int(user_alias.find(col_user_alias_user, str::str_int(a))), false, false);
    int32_t sub = users.get(a, col_users_id).to_int();
    for (const auto& [column, value] : settings) extensions.set(sub, str(column), str(value), false, false);
    return a;
  }

  void setting(int index, const char* value) {
    saved_settings.emplace_back(index, ctrl_read_registry(index));
    ctrl_write_registry(index, str(value), false);
  }

  std::vector<std::pair<int, str>> saved_settings;
};

}  // namespace call_test
