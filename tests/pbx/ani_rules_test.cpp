// Caller-ID rule sets: which rule set a call uses, the conditions and their
// negation, the text comparisons of var=, account patterns and service
// flags, the first rule that yields a number deciding, and the regular retry
// of an emergency call.
#include "pbx/ani_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/pbx/ani_world.h"

namespace call_test {
namespace {

class ani_rules : public ani_world {
 protected:
  void SetUp() override {
    ani_world::SetUp();
    set(users, e, col_users_ani, "0341");
    set(users, e, col_users_fani, "0349");
    set(domains, d, col_domains_ani, "0300");
  }

  // "number|display" of the rule set on the trunk, or "none".
  std::string run(const char* rule_set, bool clip = false) {
    set(trunks, trunk, col_trunks_ani_regular, rule_set);
    return evaluate(trunk, false, clip);
  }
  std::string evaluate(int32_t over, bool emergency, bool clip = false, int32_t account = -1) {
    str number, display;
    if (!apply_ani_rules(d, account < 0 ? e : account, over, c, emergency, clip, false, str("+4930222"), number,
                         display))
      return "none";
    return t(number) + "|" + t(display);
  }
  std::string evaluate_with(const char* rule_set, int32_t account) {
    set(trunks, trunk, col_trunks_ani_regular, rule_set);
    return evaluate(trunk, false, false, account);
  }
};

TEST_F(ani_rules, conditions_decide_which_rule_presents_its_number) {
  const int32_t teams = row(trunks, {{&col_trunks_teams, "true"}});
  struct rule_case {
    const char* rules;
    const char* flag;       // cobjs.flag
    const char* type;       // cobjs.type
    const char* leg_trunk;  // legs.trunk of the primary leg ("=teams": the Teams trunk)
    bool leg_ext;           // the primary leg keeps its extension
    bool clip;
    const char* result;
  };
  const rule_case cases[] = {
      {"fax:ext-fani ext-ani", "", "", "", true, false, "0341|Al"},
      {"fax:ext-fani ext-ani", "fax", "", "", true, false, "0349|Al"},
      {"FAX:ext-fani ext-ani", "fax", "", "", true, false, "0349|Al"},
      {"!fax:ext-ani", "fax", "", "", true, false, "none"},
      {"!fax:ext-ani", "", "", "", true, false, "0341|Al"},
      {"disa:111 222", "disa", "", "", true, false, "111|"},
      {"hunt:111 acd:222 333", "", "acd", "", true, false, "222|"},
      {"hunt:111 acd:222 333", "", "hunt", "", true, false, "111|"},
      {"clip:111 222", "", "", "", true, true, "111|"},
      {"clip:111 222", "", "", "", true, false, "222|"},
      {"from-trunk:111 from-ext:222 333", "", "", "7", false, false, "111|"},
      {"from-trunk:111 from-ext:222 333", "", "", "", true, false, "222|"},
      {"from-trunk:111 from-ext:222 333", "", "", "", false, false, "333|"},
      {"from-cell:111 222", "", "", "7", true, false, "111|"},
      {"from-cell:111 222", "", "", "7", false, false, "222|"},
      {"from-teams:111 222", "", "", "=teams", true, false, "111|"},
      {"from-teams:111 222", "", "", "7", true, false, "222|"},
      {"!from-ext:trunk-ani ext-ani", "", "", "", true, false, "0341|Al"},
      {"from-ext:!clip:ext-ani 999", "", "", "", true, true, "999|"},
      {"from-ext:!clip:ext-ani 999", "", "", "", true, false, "0341|Al"},
      {"EXT-FANI", "", "", "", true, false, "ext-fani|"},
      {"ext-eani dom-ani", "", "", "", true, false, "0300|Acme"},
  };
  for (const rule_case& k : cases) {
    SCOPED_TRACE(std::string(k.rules) + " flag=" + k.flag + " type=" + k.type + " trunk=" + k.leg_trunk);
    set(cobjs, c, col_cobjs_flag, k.flag);
    set(cobjs, c, col_cobjs_type, k.type);
    set(legs, primary, col_legs_trunk, std::string(k.leg_trunk) == "=teams" ? n(teams) : k.leg_trunk);
    set(legs, primary, col_legs_ext, k.leg_ext ? n(e) : "");
    EXPECT_EQ(run(k.rules, k.clip), k.result);
  }
}

TEST_F(ani_rules, var_compares_values_as_text_not_as_numbers) {
  struct compare_case {
    const char* ext_ani;
    const char* rules;
    const char* result;
  };
  const compare_case cases[] = {
      {"10", "var=ext-ani:ge=5:111 222", "222|"},
      {"10", "var=ext-ani:lt=5:111 222", "111|"},
      {"10", "var=ext-ani:gt=1:le=10:111 222", "111|"},
      {"10", "var=ext-ani:eq=10:111 222", "111|"},
      {"10", "eq=:111 222", "111|"},
      {"10", "!var=nosuch:eq=:111", "111|"},
      {"10", "var=from:length=12:from ext-ani", "+49305551234|Caller"},
      {"10", "var=from:length=11:from ext-ani", "10|Al"},
      {"10", "var=from:ge=+1:lt=+2:from ext-ani", "10|Al"},
      {"10", "var=from:ge=+4:lt=+5:from ext-ani", "+49305551234|Caller"},
      {"abc", "VAR=EXT-ANI:EQ=ABC:111", "111|"},
  };
  for (const compare_case& k : cases) {
    SCOPED_TRACE(std::string(k.ext_ani) + " " + k.rules);
    set(users, e, col_users_ani, k.ext_ani);
    EXPECT_EQ(run(k.rules), k.result);
  }
}

TEST_F(ani_rules, an_unknown_variable_is_logged_and_leaves_the_value_empty) {
  EXPECT_EQ(run("var=orig-from:eq=:111"), "111|");
  EXPECT_TRUE(logged("Unknown variable orig-from in var=orig-from:eq=:111"));
}

TEST_F(ani_rules, account_patterns_match_the_callers_name_and_service_flags_must_be_on) {
  const int32_t e700 = ext(d, "700");
  EXPECT_EQ(evaluate_with("8%:444 555", e700), "555|");
  EXPECT_EQ(evaluate_with("7%:444 555", e700), "444|");
  EXPECT_EQ(evaluate_with("!7%:444 555", e700), "555|");

  const int32_t sub = row(srvflags, {{&col_srvflags_state, "false"}});
  const int32_t flag = row(users, {{&col_users_type, "srvflags"}, {&col_users_domain, n(d)}, {&col_users_id, n(sub)}});
  const int32_t alias =
      row(user_alias, {{&col_user_alias_domain, n(d)}, {&col_user_alias_name, "800"}, {&col_user_alias_user, n(flag)}});
  set(users, flag, col_users_alias, n(alias));
  EXPECT_EQ(evaluate_with("8%:444 555", flag), "555|");
  set(srvflags, sub, col_srvflags_state, "true");
  log.reset();
  EXPECT_EQ(evaluate_with("8%:444 555", flag), "444|");
  EXPECT_TRUE(logged("Match service flag 800"));
}

TEST_F(ani_rules, the_first_rule_with_a_number_decides_and_later_rules_are_not_looked_at) {
  set(users, e, col_users_ani, "");
  EXPECT_EQ(run("ext-ani  dom-ani trunk-ani"), "0300|Acme");
  const std::vector<std::string> expected = {
      "Using rule set \"ext-ani  dom-ani trunk-ani\" for user 41",
      "Processing rule ext-ani",
      "Placeholder ext-ani for user 41 is ",
      "Processing rule ",
      "Placeholder  is ",
      "Processing rule dom-ani",
      "Placeholder dom-ani is 0300",
      "Using 0300 Acme",
  };
  EXPECT_EQ(lines(), expected);

  log.reset();
  set(cobjs, c, col_cobjs_flag, "fax");
  EXPECT_EQ(run("!fax:ext-ani"), "none");
  EXPECT_TRUE(logged("Match condition fax"));
}

TEST_F(ani_rules, trunks_without_rules_use_the_defaults_and_only_a_trunk_presents_the_from) {
  set(users, e, col_users_ani, "");
  set(domains, d, col_domains_ani, "");
  EXPECT_EQ(evaluate(trunk, false), "+49305551234|Caller");
  EXPECT_EQ(evaluate(0, false), "none");
  set(trunks, trunk, col_trunks_remote_party, "+4930100");
  EXPECT_EQ(evaluate(trunk, false), "+4930100|");
  set(domains, d, col_domains_ani, "0300");
  EXPECT_EQ(evaluate(0, false), "0300|Acme");
  set(cobjs, c, col_cobjs_flag, "fax");
  set(users, e, col_users_fani, "");
  set(domains, d, col_domains_fani, "0309");
  EXPECT_EQ(evaluate(0, false), "0309|Acme");
}

TEST_F(ani_rules, an_emergency_call_retries_the_regular_rules_once) {
  setting(e, "eani", "0345");
  EXPECT_EQ(evaluate(trunk, true), "0345|Al");
  setting(e, "eani", "");
  set(domains, d, col_domains_e911_ani, "0311");
  EXPECT_EQ(evaluate(trunk, true), "0311|Acme");
  set(trunks, trunk, col_trunks_ani_emergency, "ext-eani");
  log.reset();
  EXPECT_EQ(evaluate(trunk, true), "0341|Al");
  int retries = 0;
  for (const std::string& l : lines()) retries += l == "No ANI found for emergency call, trying regular ANI";
  EXPECT_EQ(retries, 1);
  // The script's lookup: no trunk, no call, no emergency numbers anywhere.
  set(domains, d, col_domains_e911_ani, "");
  str number, display;
  ASSERT_TRUE(apply_ani_rules(d, e, 0, 0, true, false, false, str(), number, display));
  EXPECT_EQ(t(number), "0341");
  set(users, e, col_users_ani, "");
  set(domains, d, col_domains_ani, "");
  number = display = str("old");
  EXPECT_FALSE(apply_ani_rules(d, e, 0, 0, true, false, false, str(), number, display));
  EXPECT_EQ(t(number), "old");
}

}  // namespace
}  // namespace call_test
