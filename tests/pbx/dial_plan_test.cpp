// Dial-plan evaluation: one plan walked for a table of dialled numbers,
// with every rule kind, the skips (disabled rules, service flags, unusable
// trunks, CO-line restrictions, start preference), the outputs of each
// result, and the CO line that a matched trunk rule gets.
#include "pbx/dial_plan.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "mail/notification_standin.h"
#include "tests/pbx/routing_world.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

namespace call_test {
namespace {

int& notice_count() {
  static int count = 0;
  return count;
}

class dial_plan_eval : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    for (table* tb : {&dial_plan, &dial_plan_entry, &srvflags}) tb->set_persist(false), tb->clear();
    notice_count() = 0;
    system_notification_observer = [](const system_notification&) { ++notice_count(); };
    d = named_domain("example.com");
    caller = ext(d, "100");
    users.set(caller, col_users_param1, str("P1"), false, false);
    ext(d, "101");
    const int32_t off = ext(d, "102");
    users.set(off, col_users_disabled, str("true"), false, false);
    carrier = row(trunks, {{&col_trunks_name, "carrier"}, {&col_trunks_reg_registrar, "sip.carrier.net"}});
    proxy = row(trunks, {{&col_trunks_name, "proxied"}, {&col_trunks_outbound_proxy, "proxy.net"}});
    disabled = row(trunks, {{&col_trunks_name, "off"}, {&col_trunks_dis, "true"}, {&col_trunks_reg_registrar, "x"}});
    unregistered = row(trunks, {{&col_trunks_name, "unreg"}, {&col_trunks_type, "register"},
                                {&col_trunks_status, "401"}, {&col_trunks_reg_registrar, "x"}});
    registered = row(trunks, {{&col_trunks_name, "reg"}, {&col_trunks_type, "register"},
                              {&col_trunks_status, "200"}, {&col_trunks_reg_registrar, "reg.net"}});
    plan = row(dial_plan, {{&col_dial_plan_name, "Main"}});
  }
  void TearDown() override {
    system_notification_observer = nullptr;
    for (table* tb : {&dial_plan, &dial_plan_entry, &srvflags}) tb->clear();
    routing_world::TearDown();
  }

  int32_t rule(int32_t preference, const std::string& trunk, const char* pattern, const char* replacement,
               const char* dis = "", const char* sf = "") {
    return row(dial_plan_entry, {{&col_dial_plan_entry_id, n(plan)},
                                 {&col_dial_plan_entry_preference, n(preference)},
                                 {&col_dial_plan_entry_trunk, trunk},
                                 {&col_dial_plan_entry_pattern, pattern},
                                 {&col_dial_plan_entry_replacement, replacement},
                                 {&col_dial_plan_entry_dis, dis},
                                 {&col_dial_plan_entry_sf, sf}});
  }

  // A CO line of the trunk with its account named as given.
  int32_t co_line(int32_t trunk, const char* name, const char* leg = "") {
    int32_t l = row(colines, {{&col_colines_trunk, n(trunk)}, {&col_colines_leg, leg}});
    int32_t a = row(users, {{&col_users_type, "colines"}, {&col_users_id, n(l)}, {&col_users_domain, n(d)}});
    int32_t alias = row(user_alias, {{&col_user_alias_name, name}, {&col_user_alias_user, n(a)}});
    users.set(a, col_users_alias, str::str_int(alias), false, false);
    return l;
  }

  // "code trunk preference loopback request_uri|text|co_line_number".
  std::string eval(const char* number, int32_t start = INT32_MIN, int32_t line = 0, int32_t which = -1) {
    int32_t trunk = -1, preference = -7;
    bool loopback = true;
    str uri("unset"), line_number("unset");
    const dial_result r = evaluate_dial_plan(which < 0 ? plan : which, d, caller, str(number), line, trunk, uri,
                                             preference, start, loopback, line_number);
    return n(r.code) + " " + n(trunk) + " " + n(preference) + " " + (loopback ? "lo" : "-") + " " + t(uri) + "|" +
           t(r.text) + "|" + t(line_number);
  }

  int32_t d = 0, caller = 0, carrier = 0, proxy = 0, disabled = 0, unregistered = 0, registered = 0, plan = 0;
};

TEST_F(dial_plan_eval, each_rule_kind_gives_its_result) {
  rule(10, "-", "500*", "Premium numbers are not allowed");
  rule(11, "-", "501*", "");
  rule(20, "+", "1xx", "");
  rule(30, "*", "0*", "");
  rule(40, n(carrier), "9*", "");
  rule(41, n(carrier), "8*", "0049*");
  rule(42, n(proxy), "7*", "+49*");
  rule(43, n(carrier), "^00([0-9]*)@", "");
  rule(44, n(carrier), "6*", "sip:\\x-\\d-\\1@\\r");
  struct eval_case {
    const char* number;
    std::string expected;
  };
  const std::vector<eval_case> cases = {
      {"500123", "6 0 " + n(INT32_MIN) + " - unset|Premium numbers are not allowed|unset"},
      {"501", "1 " + n(carrier) + " " + n(INT32_MIN) + " - unset||unset"},  // "*" needs one digit
      {"5015", "6 0 " + n(INT32_MIN) + " - unset||unset"},
      {"101", "5 0 " + n(INT32_MIN) + " - 101||unset"},
      {"0101", "0 0 30 lo sip:101@example.com;user=phone||unset"},
      {"912345", "0 " + n(carrier) + " 40 - sip:12345@sip.carrier.net;user=phone||"},
      {"8301234", "0 " + n(carrier) + " 41 - sip:0049301234@sip.carrier.net;user=phone||"},
      {"7301234", "0 " + n(proxy) + " 42 - sip:+49301234@proxy.net;user=phone||"},
      {"0049301234", "0 " + n(carrier) + " 43 - sip:49301234@sip.carrier.net;user=phone||"},
      {"6123", "0 " + n(carrier) + " 44 - sip:P1-example.com-123@sip.carrier.net||"},
      // Not an extension (unknown, disabled): the walk goes on and ends
      // without a route.
      {"199", "1 " + n(carrier) + " " + n(INT32_MIN) + " - unset||unset"},
      {"102", "1 " + n(carrier) + " " + n(INT32_MIN) + " - unset||unset"},
      {"0102", "1 " + n(carrier) + " " + n(INT32_MIN) + " - unset||unset"},
      {"555", "1 " + n(carrier) + " " + n(INT32_MIN) + " - unset||unset"},
  };
  for (const eval_case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(eval(c.number), c.expected);
  }
}

TEST_F(dial_plan_eval, a_loopback_uri_without_a_number_finds_no_account) {
  rule(10, "*", "^77", "nothing");
  row(user_alias, {{&col_user_alias_user, n(caller)}});  // an alias row without a name
  EXPECT_EQ(eval("77"), "1 0 " + n(INT32_MIN) + " - unset||unset");
}

TEST_F(dial_plan_eval, a_missing_plan_gives_code_1_and_says_so) {
  log_capture log;
  log_levels levels({log_cat_trunk}, 9);
  EXPECT_EQ(eval("912", INT32_MIN, 0, 4711), "1 0 " + n(INT32_MIN) + " - unset||unset");
  EXPECT_TRUE(has_line(log, log_cat_trunk, 5, "No dial plan for user 100 available"));
  caller = 0;
  EXPECT_EQ(eval("912", INT32_MIN, 0, 0).substr(0, 2), "1 ");
  EXPECT_TRUE(has_line(log, log_cat_trunk, 5, "No dial plan available"));
}

TEST_F(dial_plan_eval, rules_are_skipped_for_what_they_are_and_for_their_trunks) {
  rule(5, n(carrier), "9*", "", "true");            // disabled rule
  rule(6, n(disabled), "9*", "");                     // disabled trunk
  rule(7, n(unregistered), "9*", "");                 // not registered
  rule(8, n(carrier), "9*", "", "", "nightflag");     // service flag on
  rule(9, "0", "9*", "");                             // no kind
  rule(9, "", "9*", "");
  rule(9, "word", "9*", "");
  rule(12, n(registered), "9*", "");
  const int32_t flag = ext(d, "nightflag", {}, "srvflags");
  const int32_t state = row(srvflags, {{&col_srvflags_state, "true"}});
  users.set(flag, col_users_id, str::str_int(state), false, false);
  log_capture log;
  log_levels levels({log_cat_trunk}, 9);
  EXPECT_EQ(eval("912"), "0 " + n(registered) + " 12 - sip:12@reg.net;user=phone||");
  EXPECT_TRUE(has_line(log, log_cat_trunk, 6, "The trunk off is disabled. Skipping it..."));
  EXPECT_TRUE(has_line(log, log_cat_trunk, 6, "The registration type trunk unreg is not registered. Skipping it..."));
  EXPECT_TRUE(has_line(log, log_cat_trunk, 7, "Skip rule 8 because of service flag nightflag"));
  EXPECT_TRUE(has_line(log, log_cat_trunk, 5, "Dialplan \"Main\": Match 912@example.com to sip:12@reg.net;user=phone on trunk reg"));
  // The flag off lets its rule be used.
  srvflags.set(state, col_srvflags_state, str("false"), false, false);
  EXPECT_EQ(eval("912"), "0 " + n(carrier) + " 8 - sip:12@sip.carrier.net;user=phone||");
}

TEST_F(dial_plan_eval, start_skips_every_rule_up_to_its_preference) {
  rule(10, n(carrier), "9*", "");
  rule(10, n(proxy), "9*", "");
  rule(20, n(registered), "9*", "");
  rule(-5, n(proxy), "9*", "1*");
  EXPECT_EQ(eval("91"), "0 " + n(proxy) + " -5 - sip:11@proxy.net;user=phone||");
  EXPECT_EQ(eval("91", -5), "0 " + n(carrier) + " 10 - sip:1@sip.carrier.net;user=phone||");
  EXPECT_EQ(eval("91", 10), "0 " + n(registered) + " 20 - sip:1@reg.net;user=phone||");
  EXPECT_EQ(eval("91", 20), "1 0 20 - unset||unset");
}

TEST_F(dial_plan_eval, a_call_restricted_to_a_co_line_uses_only_its_trunk_while_it_is_free) {
  rule(10, n(carrier), "9*", "");
  rule(20, n(proxy), "9*", "");
  const int32_t own = co_line(proxy, "301");
  const int32_t busy = co_line(proxy, "302", "17");
  log_capture log;
  log_levels levels({log_cat_trunk}, 9);
  EXPECT_EQ(eval("91", INT32_MIN, own), "0 " + n(proxy) + " 20 - sip:1@proxy.net;user=phone||301");
  EXPECT_TRUE(has_line(log, log_cat_trunk, 9, "Skipping pattern match because call is restricted to CO-line 301"));
  EXPECT_EQ(eval("91", INT32_MIN, busy), "1 " + n(proxy) + " " + n(INT32_MIN) + " - unset||unset");
}

TEST_F(dial_plan_eval, a_matched_trunk_rule_gets_a_co_line_and_a_missed_one_none) {
  rule(10, n(carrier), "8*", "");
  rule(20, n(carrier), "9*", "sip:\\c-\\1@\\r");
  co_line(carrier, "401", "5");
  co_line(carrier, "402");
  EXPECT_EQ(eval("91"), "0 " + n(carrier) + " 20 - sip:402-1@sip.carrier.net||402");
  // All lines busy: a rule that does not match must not count as a try of
  // the trunk, so no busy notice for it.
  rule(5, n(proxy), "7*", "");
  co_line(proxy, "501", "9");
  trunks.set(proxy, col_trunks_send_email, str("true"), false, false);
  EXPECT_EQ(eval("91").substr(0, 2), "0 ");
  EXPECT_EQ(notice_count(), 0);
  // A matching rule on the busy trunk tries it: the notice goes out and
  // the rule still names the trunk, with no line, for the caller to fail
  // over from.
  EXPECT_EQ(eval("71"), "0 " + n(proxy) + " 5 - sip:1@proxy.net;user=phone||");
  EXPECT_EQ(notice_count(), 1);
}

TEST_F(dial_plan_eval, acd_dial_plan_is_the_acds_own_else_the_domain_default) {
  const int32_t acd = ext(d, "600", {}, "acds");
  EXPECT_EQ(get_acd_dial_plan(caller, 0, d), 0);
  EXPECT_EQ(get_acd_dial_plan(caller, acd, d), 0);
  domains.set(d, col_domains_default_dialplan, str("7"), false, false);
  EXPECT_EQ(get_acd_dial_plan(caller, acd, d), 7);
  users.set(acd, col_users_dial_plan, str::str_int(plan), false, false);
  EXPECT_EQ(get_acd_dial_plan(caller, acd, d), plan);
}

TEST_F(dial_plan_eval, co_line_free_on_trunk_needs_the_trunk_and_no_leg) {
  const int32_t free_line = co_line(carrier, "1"), busy = co_line(carrier, "2", "3");
  EXPECT_TRUE(co_line_free_on_trunk(carrier, free_line));
  EXPECT_FALSE(co_line_free_on_trunk(proxy, free_line));
  EXPECT_FALSE(co_line_free_on_trunk(carrier, busy));
}

}  // namespace
}  // namespace call_test
