// Prepaid charging: debits in advance period by period, the cost the leg
// shows, beeps, advice of charge and the end of a call whose credit ran out.
#include "pbx/call_charging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/dialog_tags.h"
#include "bus/setting_numbers.h"
#include "bus/soap_tags.h"
#include "tests/pbx/call_fixture.h"

namespace {

using namespace call_test;

class CallCharging : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    d = domain();
    alice = account(d, "100");
    c = call(d, "<sip:100@h>", "<sip:0301234@h>");
    caller = leg(c, alice, true, "1");
    cobjs.set(c, col_cobjs_leg, str::str_int(caller), false, false);
    out = leg(c, 0, false, "2");
    legs.set(out, col_legs_trunk, str("1"), false, false);
  }

  // The rate on the trunk leg, as an outgoing trunk call writes it.
  void rate(const char* price, const char* connect, const char* credit, const char* rate_text = "r") {
    legs.set(out, col_legs_cu, str::str_int(alice), false, false);
    legs.set(out, col_legs_cp, str(price), false, false);
    legs.set(out, col_legs_cd, str("60"), false, false);
    legs.set(out, col_legs_cn, str(connect), false, false);
    legs.set(out, col_legs_cc, str(connect), false, false);
    legs.set(out, col_legs_rate, str(rate_text), false, false);
    users.set(alice, col_users_credit, str(credit), false, false);
  }

  void answer() {
    charge_tick(c, caller, str("1"), decimal::parse(legs.get(out, col_legs_cc)), true, true);
  }

  // Runs the pending charging tick as its timer would.
  void next_period() {
    ASSERT_FALSE(cobj_timeouts.empty());
    obj_callback_function(static_cast<int32_t>(cobj_timeouts.front().seq));
  }

  std::vector<std::string> pending() {
    std::vector<std::string> outv;
    for (cobj_timeout& e : cobj_timeouts)
      outv.push_back("l" + n(e.leg) + " " + t(e.type) + " " + t(e.arg) + (e.keep ? " keep" : "") + " " +
                     std::to_string(e.t.is_armed()));
    return outv;
  }

  std::string credit() const { return t(users.get(alice, col_users_credit)); }
  std::string cost() const { return t(legs.get(out, col_legs_cc)); }
  static std::vector<std::string> beeps() { return posted_kind(soap_kind_set_playfile, {99}); }

  int32_t d = 0, alice = 0, c = 0, caller = 0, out = 0;
  scoped_setting policy{reg_aoc_policy, "false"};
};

TEST(Decimals, ParseFormatAddCompare) {
  struct {
    const char* text;
    const char* formatted;
  } texts[] = {{"0.05", "0.05"}, {"1.50", "1.50"}, {"", "0"},     {"-0.10", "-0.10"},
               {"12", "12"},     {"x1", "0"},      {"1.2.3", "0"}, {"1234567890123456789", "0"}};
  for (const auto& c : texts) EXPECT_EQ(t(decimal::parse(str(c.text)).format()), c.formatted) << c.text;
  EXPECT_EQ(t(decimal::parse(str("0.10")).add(decimal::parse(str("0.05"))).format()), "0.15");
  EXPECT_EQ(t(decimal::parse(str("0.95")).add(decimal::parse(str("0.05"))).format()), "1");
  EXPECT_EQ(t(decimal::parse(str("0.07")).add(decimal{-5, 2}).format()), "0.02");
  EXPECT_EQ(t(decimal::parse(str("0.02")).add(decimal{-5, 2}).format()), "-0.03");
  EXPECT_TRUE(decimal_greater_than_int(decimal::parse(str("0.01")), 0));
  EXPECT_FALSE(decimal_greater_than_int(decimal::parse(str("0")), 0));
  EXPECT_TRUE(decimal_greater_than_int(decimal::parse(str("2.5")), 2));
  EXPECT_FALSE(decimal_greater_than_int(decimal::parse(str("2.00")), 2));
  EXPECT_TRUE(decimal_equals_int(decimal::parse(str("2.00")), 2));
  EXPECT_TRUE(decimal_equals_int(decimal::parse(str("0.00")), 0));
  EXPECT_FALSE(decimal_equals_int(decimal::parse(str("0.01")), 0));
}

TEST_F(CallCharging, ConnectChargeThenPeriodsCostWhatIsDebited) {
  rate("0.05", "0.10", "1.00");
  answer();
  EXPECT_EQ(credit(), "0.9");
  EXPECT_EQ(cost(), "0.10");  // nothing but the connect charge was taken
  EXPECT_EQ(pending(), std::vector<std::string>{"l" + n(caller) + " tocrg true keep 1"});
  EXPECT_EQ(cobj_timeouts.front().t.is_armed(), true);
  next_period();
  EXPECT_EQ(credit(), "0.85");
  EXPECT_EQ(cost(), "0.15");
  next_period();
  EXPECT_EQ(credit(), "0.8");
  EXPECT_EQ(cost(), "0.2");
  EXPECT_EQ(pending().size(), 1u);
}

TEST_F(CallCharging, CreditRunsOutWithWarningThenPaymentRequired) {
  rate("0.05", "", "0.12");
  answer();
  EXPECT_EQ(credit(), "0.07");
  EXPECT_EQ(cost(), "0.05");
  EXPECT_TRUE(beeps().empty());  // never on the first tick
  next_period();
  EXPECT_EQ(credit(), "0.02");
  EXPECT_EQ(cost(), "0.1");
  ASSERT_EQ(beeps().size(), 1u);
  EXPECT_NE(beeps()[0].find("bi_charge3.wav"), std::string::npos) << beeps()[0];
  next_period();
  EXPECT_EQ(credit(), "0.02");
  EXPECT_EQ(cost(), "0.1");
  std::vector<std::string> states = posted_kind(soap_kind_dialog_state_set, {19, 136, 137});
  EXPECT_EQ(states, (std::vector<std::string>{"1|402|Payment Required", "2|402|Payment Required"}));
  EXPECT_TRUE(cobj_timeouts.empty());
  EXPECT_TRUE(cobj_delete_timers.count(c));
}

TEST_F(CallCharging, ConnectChargeBeyondCreditEndsTheCall) {
  rate("0.05", "0.50", "0.20");
  answer();
  EXPECT_EQ(credit(), "0.20");
  EXPECT_EQ(posted_kind(soap_kind_dialog_state_set, {136}), (std::vector<std::string>{"402", "402"}));
  EXPECT_TRUE(cobj_timeouts.empty());
}

TEST_F(CallCharging, BeepSettings) {
  struct {
    const char* setting;
    const char* credit;
    const char* prompt;  // "" for none
  } cases[] = {
      {"always", "1.00", "bi_charge1.wav"}, {"", "1.00", ""},     {"never", "1.00", ""},
      {"always", "0.06", "bi_charge3.wav"}, {"", "0.06", "bi_charge3.wav"}, {"never", "0.06", ""},
  };
  for (const auto& k : cases) {
    posted_down.clear();
    clear_cobj_timeouts();
    domains.set(d, col_domains_charge_beep, str(k.setting), false, false);
    rate("0.05", "", k.credit);
    charge_tick(c, caller, str("1"), decimal{}, false, true);
    std::vector<std::string> got = beeps();
    if (*k.prompt == 0) {
      EXPECT_TRUE(got.empty()) << k.setting << " " << k.credit;
    } else {
      ASSERT_EQ(got.size(), 1u) << k.setting << " " << k.credit;
      EXPECT_NE(got[0].find(k.prompt), std::string::npos) << got[0];
      EXPECT_EQ(posted_kind(soap_kind_set_playfile, {19})[0], "1");
    }
  }
}

TEST_F(CallCharging, AdviceOfChargeGoesToPhonesNotTrunks) {
  struct {
    const char* policy;
    const char* rate;
    bool sent;
  } cases[] = {{"true", "a/b", true}, {"false", "a", false}, {"flat", "a", true}, {"flat", "a/b", false}};
  billcfg.set_persist(false);
  billcfg.clear();
  int32_t plan = row(billcfg, {{&col_billcfg_data, "{\"currency\":\"EUR\"}"}});
  domains.set(d, col_domains_bill_plan, str::str_int(plan), false, false);
  for (const auto& k : cases) {
    posted_down.clear();
    scoped_setting p{reg_aoc_policy, k.policy};
    rate("0.05", "", "1.00", k.rate);
    legs.set(out, col_legs_cc, str("0.10"), false, false);
    answer();
    std::vector<std::string> got = posted_kind(soap_kind_send_aoc, {19, dialog_tag::aoc_body});
    if (!k.sent) {
      EXPECT_TRUE(got.empty()) << k.policy << " " << k.rate;
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << k.policy << " " << k.rate;
    EXPECT_EQ(got[0].substr(0, 2), "1|");
    EXPECT_NE(got[0].find("<currency-id>EUR</currency-id><currency-amount>0.10</currency-amount>"), std::string::npos)
        << got[0];
    EXPECT_NE(got[0].find("<charging-info>subtotal</charging-info>"), std::string::npos) << got[0];
  }
  billcfg.clear();
}

// The tick of a ringing charged call adds nothing and ends at the answer.
TEST_F(CallCharging, RingingTickStopsAtTheAnswer) {
  // An incoming charged call: the rate sits on the caller's leg.
  legs.set(caller, col_legs_cu, str::str_int(alice), false, false);
  legs.set(caller, col_legs_cp, str("0.05"), false, false);
  legs.set(caller, col_legs_cd, str("60"), false, false);
  users.set(alice, col_users_credit, str("1.00"), false, false);
  charge_tick(c, caller, str("1"), decimal{}, true, false);
  EXPECT_EQ(pending(), std::vector<std::string>{"l" + n(caller) + " tocrg false keep 1"});
  next_period();  // still ringing a minute later
  EXPECT_EQ(credit(), "1.00");
  EXPECT_EQ(t(legs.get(caller, col_legs_cc)), "");
  charge_tick(c, caller, str("1"), decimal{}, true, true);
  EXPECT_EQ(pending(), std::vector<std::string>{"l" + n(caller) + " tocrg true keep 1"});
  EXPECT_EQ(credit(), "0.95");
  EXPECT_EQ(t(legs.get(caller, col_legs_cc)), "0.05");
}

TEST_F(CallCharging, UnchargedCallsArmNothing) {
  // No leg carries a period.
  answer();
  EXPECT_TRUE(cobj_timeouts.empty());
  // A period that is not positive.
  rate("0.05", "", "1.00");
  legs.set(out, col_legs_cd, str("0"), false, false);
  answer();
  EXPECT_TRUE(cobj_timeouts.empty());
  EXPECT_EQ(credit(), "1.00");
  // A call without another leg, and an unknown call.
  charge_tick(c + 50, caller, str("1"), decimal{}, true, true);
  EXPECT_TRUE(cobj_timeouts.empty());
  EXPECT_TRUE(posted_down.empty());
}

}  // namespace
