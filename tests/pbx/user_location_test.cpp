#include "pbx/user_location.h"

#include <gtest/gtest.h>

#include "tests/pbx/call_fixture.h"

namespace {

using namespace call_test;

class user_location : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    locations.set_persist(false);
    locations.clear();
    d = domain();
    other = domain();
    home = place(d);
    office = place(d);
    foreign = place(other);
    gone = place(d);
    locations.delete_row(gone);
  }
  void TearDown() override {
    locations.clear();
    call_world::TearDown();
  }
  static int32_t place(int32_t owner) { return row(locations, {{&col_locations_domain, n(owner)}}); }
  void own(int32_t account, int32_t location) {
    users.set(account, col_users_location, str::str_int(location), false, false);
  }
  void fallback(int32_t location) {
    domains.set(d, col_domains_default_location, location ? str::str_int(location) : str(), false, false);
  }
  int32_t d = 0, other = 0, home = 0, office = 0, foreign = 0, gone = 0;
};

TEST_F(user_location, OwnLocationThenTheDomainDefaultOfTheSameDomainOnly) {
  const int32_t e = account(d, "40");
  const int32_t aa = account(d, "50", "attendants");
  struct location_case {
    const char* name;
    int32_t account;
    int32_t own;       // 0: the cell stays empty
    int32_t fallback;  // the domain's default_location, 0: empty
    int32_t expected;
  };
  const location_case cases[] = {
      {"own location wins over the default", e, office, home, office},
      {"own location without a default", e, office, 0, office},
      {"no own location: the default", e, 0, home, home},
      {"own location deleted: the default", e, gone, home, home},
      {"own location of another domain: the default", e, foreign, home, home},
      {"not an extension: its own cell is not read", aa, office, home, home},
      {"not an extension, no default", aa, office, 0, 0},
      {"default deleted", e, 0, gone, 0},
      {"default of another domain", e, foreign, foreign, 0},
      {"nothing set", e, 0, 0, 0},
      {"no account", 0, 0, home, home},
  };
  for (const location_case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.account != 0) users.set(c.account, col_users_location, c.own ? str::str_int(c.own) : str(), false, false);
    fallback(c.fallback);
    EXPECT_EQ(get_user_location(d, c.account), c.expected);
  }
}

TEST_F(user_location, ALocationIsOnlyGivenForTheDomainThatOwnsIt) {
  // The account of domain d asked for under another domain id: neither its
  // own nor d's default location is handed out there.
  const int32_t e = account(d, "40");
  own(e, office);
  fallback(home);
  EXPECT_EQ(get_user_location(other, e), 0);
  domains.set(other, col_domains_default_location, str::str_int(foreign), false, false);
  EXPECT_EQ(get_user_location(other, e), foreign);
}

}  // namespace
