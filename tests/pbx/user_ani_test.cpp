// The plain caller number of an account: the ACD's for an agent on its ACD's
// plan, else its own, else its domain's, always the first unbound entry.
#include "pbx/user_ani.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/pbx/ani_world.h"

namespace call_test {
namespace {

class user_ani : public ani_world {};

TEST_F(user_ani, the_first_plain_entry_decides_even_when_it_cleans_to_nothing) {
  struct list_case {
    const char* list;
    const char* number;
  };
  const list_case cases[] = {
      {"0341", "0341"},
      {"Carrier:999 (030)-41", "03041"},
      {"(030) 41", "030"},
      {"Carrier:999 +44:0201", ""},
      {"- 0341", ""},
      {"  0341", "0341"},
      {"a:b:c 0341", "0341"},
      {"Bob 0341", "bob"},
      {"", ""},
  };
  for (const list_case& k : cases) {
    SCOPED_TRACE(k.list);
    EXPECT_EQ(t(first_plain_ani(d, str(k.list))), k.number);
  }
}

TEST_F(user_ani, an_agent_on_its_acds_plan_presents_the_acd_then_its_own_then_the_domain) {
  const int32_t acd = account(d, "70", "acds");
  const int32_t hunt = account(d, "71", "hunts");
  set(users, acd, col_users_ani, "Carrier:1 0370");
  set(users, hunt, col_users_ani, "0371");
  set(users, e, col_users_ani, "0341");
  set(domains, d, col_domains_ani, "0300");
  struct agent_case {
    const char* use_acd_dp;
    int32_t acdani;
    const char* acd_list;
    const char* own_list;
    const char* number;
  };
  const agent_case cases[] = {
      {"true", acd, "Carrier:1 0370", "0341", "0370"},
      {"", acd, "Carrier:1 0370", "0341", "0341"},
      {"true", hunt, "Carrier:1 0370", "0341", "0341"},
      {"true", 0, "Carrier:1 0370", "0341", "0341"},
      {"true", acd, "", "0341", "0341"},
      {"true", acd, "", "", "0300"},
      {"true", acd, "Carrier:1", "0341", ""},
      {"", 0, "", "Carrier:1", ""},
  };
  for (const agent_case& k : cases) {
    SCOPED_TRACE(std::string(k.use_acd_dp) + " " + n(k.acdani) + " " + k.acd_list + " / " + k.own_list);
    setting(e, "use_acd_dp", k.use_acd_dp);
    set(users, e, col_users_acdani, k.acdani ? n(k.acdani) : "");
    set(users, acd, col_users_ani, k.acd_list);
    set(users, e, col_users_ani, k.own_list);
    EXPECT_EQ(t(get_user_ani(e)), k.number);
  }
  // An ACD itself is no agent; an unknown account has nothing.
  set(users, acd, col_users_ani, "0370");
  EXPECT_EQ(t(get_user_ani(acd)), "0370");
  EXPECT_EQ(t(get_user_ani(9999)), "");
  EXPECT_EQ(t(get_user_ani(0)), "");
}

}  // namespace
}  // namespace call_test
