// The caller-ID tests' world: a domain with number lists, an extension with
// its numbers, an ACD, a trunk and a call whose primary leg comes from the
// extension, plus the system log of the TRUNK category at level 9.
//
// Header-only, for pbx_tests; everything runs on the test's thread.
#pragma once

#include <string>
#include <vector>

#include "foundation/log.h"
#include "tests/pbx/routing_world.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

namespace call_test {

class ani_world : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    srvflags.set_persist(false), srvflags.clear();
    d = named_domain("a.example");
    set(domains, d, col_domains_display, "Acme");
    e = ext(d, "41", {{"first_name", "Al"}});
    trunk = row(trunks, {{&col_trunks_name, "Carrier"}, {&col_trunks_domain, n(d)}});
    c = call(d, "\"Caller\" <sip:+49305551234@x.example>", "<sip:+4930222@a.example>");
    primary = leg(c, e, true, "p1");
    set(cobjs, c, col_cobjs_leg, n(primary));
  }
  void TearDown() override {
    srvflags.clear();
    routing_world::TearDown();
  }

  static void set(table& tb, int32_t id, const str& column, const std::string& value) {
    tb.set(id, column, str(value.c_str()), false, false);
  }
  static void setting(int32_t account, const char* column, const char* value) {
    extensions.set(users.get(account, col_users_id).to_int(), str(column), str(value), false, false);
  }

  // The kept TRUNK lines, in order.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const log_entry& entry : log.entries())
      if (static_cast<int>(entry.category) == log_cat_trunk) out.push_back(t(entry.text));
    return out;
  }
  bool logged(const std::string& text) const {
    for (const std::string& l : lines())
      if (l == text) return true;
    return false;
  }

  log_capture log;
  log_levels levels{{log_cat_trunk}, 9};
  int32_t d = 0, e = 0, trunk = 0, c = 0, primary = 0;
};

}  // namespace call_test
