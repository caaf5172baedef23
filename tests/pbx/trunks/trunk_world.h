// Set-up shared by the trunk administration tests: the routing world with
// the dial-plan tables kept in memory, a named domain, a trunk with a few
// settings, CO lines of a trunk and an observer of the CO-line list handed
// to set_trunk_colines.
//
// Header-only, for pbx_tests; everything runs on the test's thread.
#pragma once

#include <string>
#include <vector>

#include "pbx/trunk_colines_standin.h"
#include "tests/pbx/routing_world.h"
#include "web/web_session_standin.h"

namespace call_test {

class trunk_world : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    for (table* tb : {&dial_plan, &dial_plan_entry}) {
      tb->set_persist(false);
      tb->clear();
    }
    colines_seen().clear();
    on_set_trunk_colines = [](int32_t trunk, const str& list) {
      colines_seen().push_back(n(trunk) + "=" + std::string(list.data(), static_cast<size_t>(list.length())));
    };
    d = named_domain("a.example");
    session.set(str("domain"), str::str_int(d));
  }
  void TearDown() override {
    on_set_trunk_colines = nullptr;
    dial_plan.clear();
    dial_plan_entry.clear();
    routing_world::TearDown();
  }

  static std::vector<std::string>& colines_seen() {
    static std::vector<std::string> seen;
    return seen;
  }

  int32_t trunk(const char* name, int32_t domain_id) {
    return row(trunks, {{&col_trunks_name, name},
                        {&col_trunks_domain, n(domain_id)},
                        {&col_trunks_reg_pass, "s3cr3t-pass"},
                        {&col_trunks_line, "l1n3s3cr3tl1n3s3"},
                        {&col_trunks_uuid, "urn:uuid:1"},
                        {&col_trunks_reg_registrar, "sip:carrier.example"},
                        {&col_trunks_prefix, "0"}});
  }

  // A CO line of the trunk with its account of type colines.
  int32_t co_line(int32_t trunk_id, const char* name, const char* type = "") {
    int32_t l = row(colines, {{&col_colines_trunk, n(trunk_id)}, {&col_colines_type, type}});
    int32_t a = ext(d, name, {}, "colines");
    users.set(a, col_users_id, str::str_int(l), false, false);
    return l;
  }

  static std::string cell(const table& t, int32_t id, const str& column) {
    str v = t.get(id, column);
    return std::string(v.data(), static_cast<size_t>(v.length()));
  }

  int32_t d = 0;
  web_session session;
};

}  // namespace call_test
