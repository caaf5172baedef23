// Feature codes dialled by an extension, through dial_number: return call
// and redial, intercom and cell-phone calls, speed dial, the star-code
// handler's own codes (retrieve, pickup, cell pickup, connect), the 53
// star-code settings, and numbers that match nothing.
#include "pbx/star_codes.h"

#include <gtest/gtest.h>

#include "bus/setting_numbers.h"
#include "db/settings/registry.h"
#include "pbx/dial_checks.h"
#include "pbx/dial_number.h"
#include "tests/pbx/dial_fixture.h"

namespace {

using namespace dial_test;

class StarCodes : public dial_world {
 protected:
  void SetUp() override {
    dial_world::SetUp();
    bob = account(d, "101");
  }
  void dial(const char* number) {
    cobjs.set(c, col_cobjs_loop, str(), false, false);
    cobjs.set(c, col_cobjs_type, str(), true, true);
    posted_down.clear();
    dial_number(alice, 0, c, str(number));
  }
  int32_t bob = 0;
};

TEST(StarCodeTests, BeginsWithNeedsANonEmptyPrefix) {
  EXPECT_FALSE(begins_with(str("1234"), str()));
  EXPECT_FALSE(begins_with(str("12"), str("123")));
  EXPECT_TRUE(begins_with(str("1234"), str("12")));
}

TEST_F(StarCodes, IsStarCodeTestsEveryNonEmptySettingAsAPrefix) {
  EXPECT_FALSE(is_star_code(d, str("*1")));  // nothing configured
  code("code_cfr", "*72");
  code("code_ob", "8");
  code("code_retrieve", "*86");  // handled before, not one of the 53
  struct star_case {
    const char* number;
    bool expected;
  } cases[] = {{"*72", true}, {"*7201", true}, {"*7", false}, {"81234", true}, {"*86", false}, {"", false}};
  for (const star_case& k : cases) {
    SCOPED_TRACE(k.number);
    EXPECT_EQ(is_star_code(d, str(k.number)), k.expected);
  }
}

TEST_F(StarCodes, SpecialDialTable) {
  code("code_ob", "8");
  code("code_wakeup", "99");
  domains.set(d, col_domains_e911, str("9-1-1 112"), true, true);
  struct special_case {
    const char* number;
    bool expected;
    int32_t position;
  } cases[] = {{"*1", true, -1}, {"8123", true, -1}, {"99", true, -1}, {"991", false, -1},
               {"911", true, 0},  {"1-1-2", true, 1}, {"5551234", false, -1}};
  for (const special_case& k : cases) {
    SCOPED_TRACE(k.number);
    int32_t position = -1;
    EXPECT_EQ(is_special_dial(d, str(k.number), position), k.expected);
    EXPECT_EQ(position, k.position);
  }
}

// An unset code never matches, not even the empty text through the
// whole-text tests; a set one matches only as a whole.
TEST_F(StarCodes, EmptyFeatureCodesNeverMatch) {
  struct empty_case {
    const char* name;
    const char* wakeup;
    const char* credit;
    const char* number;
    bool expected;
  } cases[] = {
      {"nothing set, empty text", "", "", "", false},
      {"nothing set, digits", "", "", "1234", false},
      {"wake-up set, empty text", "77", "", "", false},
      {"credit set, whole text", "", "55", "55", true},
      {"credit set, longer text", "", "55", "551", false},
  };
  for (const empty_case& k : cases) {
    SCOPED_TRACE(k.name);
    code("code_wakeup", k.wakeup);
    code("code_credit", k.credit);
    int32_t position = -1;
    EXPECT_EQ(is_special_dial(d, str(k.number), position), k.expected);
    EXPECT_EQ(position, -1);
  }
}

TEST_F(StarCodes, RedirectionLimitCountsUpToTheConfiguredMaximum) {
  struct limit_case {
    const char* name;
    const char* max_loop;
    int passes;  // checks that pass before the first refusal
  } cases[] = {{"limit 2", "2", 3}, {"empty reads as 0", "", 1}, {"default 10", "10", 11}};
  for (const limit_case& k : cases) {
    SCOPED_TRACE(k.name);
    set_registry_value(reg_max_loop, str(k.max_loop));
    cobjs.set(c, col_cobjs_loop, str(), true, true);
    for (int i = 0; i < k.passes; ++i) {
      EXPECT_FALSE(check_redirection_limit(c)) << "check " << i;
      EXPECT_EQ(cell(col_cobjs_loop), std::to_string(i + 1));
    }
    EXPECT_TRUE(check_redirection_limit(c));
    EXPECT_TRUE(check_redirection_limit(c));
    EXPECT_EQ(cell(col_cobjs_loop), std::to_string(k.passes));  // a refusal leaves the count
  }
  set_registry_value(reg_max_loop, str("10"));
}

TEST_F(StarCodes, TrunkLegOfAnExtension) {
  const int32_t trunk_leg = row(legs, {{&col_legs_ext, n(bob)}, {&col_legs_trunk, "3"}});
  row(legs, {{&col_legs_ext, n(bob)}});
  const int32_t carol = account(d, "102");
  row(legs, {{&col_legs_ext, n(carol)}});
  EXPECT_TRUE(extension_has_trunk_leg(bob));
  EXPECT_FALSE(extension_has_trunk_leg(carol));
  EXPECT_FALSE(extension_has_trunk_leg(0));
  legs.delete_row(trunk_leg);
  EXPECT_FALSE(extension_has_trunk_leg(bob));
}

TEST_F(StarCodes, ReturnAndRedialDialTheStoredNumber) {
  code("code_return", "*69");
  code("code_redial", "*66");
  set(alice, "call_return", "\"Carol\" <sip:5551234@carrier.net>");
  dial("*69");
  EXPECT_EQ(cell(col_cobjs_type), "extcall");
  EXPECT_EQ(cell(col_cobjs_to), "5551234@carrier.net");
  EXPECT_EQ(shown(), std::vector<std::string>{"7|<sip:5551234@example.com>"});

  // Nothing stored: the code itself goes to the star-code kind, and the
  // call's destination is not overwritten with an empty one.
  cobjs.set(c, col_cobjs_to, str("<sip:*66@example.com>"), true, true);
  dial("*66");
  EXPECT_EQ(cell(col_cobjs_type), "starcode");
  EXPECT_EQ(cell(col_cobjs_to), "<sip:*66@example.com>");
  EXPECT_EQ(cell(col_cobjs_iu), n(alice));

  // Longer than the return code: no return call, but still a star code.
  dial("*691");
  EXPECT_EQ(cell(col_cobjs_type), "starcode");
}

TEST_F(StarCodes, IntercomWithoutPermissionEndsAtTheStarCodeKind) {
  code("code_intercom", "*90");
  for (const char* number : {"*90101", "*90", "*90nobody"}) {
    SCOPED_TRACE(number);
    dial(number);
    EXPECT_EQ(cell(col_cobjs_type), "starcode");
    EXPECT_EQ(cell(col_cobjs_iu), n(alice));
  }
}

TEST_F(StarCodes, CellPhoneCallsGoToTheCallHandler) {
  code("code_callcell", "*91");
  for (const char* number : {"*91101", "*91100"}) {  // "cell" is everybody's; the own cell always
    SCOPED_TRACE(number);
    dial(number);
    EXPECT_EQ(cell(col_cobjs_type), "attendant");
    EXPECT_EQ(cell(col_cobjs_iu), "");
    EXPECT_TRUE(shown().empty());
  }
  const int32_t other = domain();
  account(other, "555");
  dial("*91555");  // no such account in this domain
  EXPECT_EQ(cell(col_cobjs_type), "starcode");
}

TEST_F(StarCodes, SpeedDialPrefersThePersonalEntry) {
  const auto entry = [&](const char* user, const char* number, const char* fax, const char* first) {
    return row(adrbook, {{&col_adrbook_domain, n(d)}, {&col_adrbook_user, user}, {&col_adrbook_speed, "*21"},
                         {&col_adrbook_number, number}, {&col_adrbook_fax, fax}, {&col_adrbook_first, first}});
  };
  entry("", "5550002", "", "Shared");
  dial("*21");
  EXPECT_EQ(cell(col_cobjs_type), "extcall");
  EXPECT_EQ(cell(col_cobjs_to), "\"Shared\" <sip:5550002@example.com>");
  entry(n(alice).c_str(), "", "5550009", "Own");
  dial("*21");
  EXPECT_EQ(cell(col_cobjs_to), "\"Own\" <sip:5550009@example.com>");
  // The outside call shows the entry found for the number as well.
  EXPECT_EQ(shown(), std::vector<std::string>{"7|\"Own\" <sip:5550009@example.com>"});
}

TEST_F(StarCodes, RetrieveJoinsTheCallerWaitingInTheMailbox) {
  code("code_retrieve", "*86");
  const int32_t waiting = call(d, "<sip:5551234@example.com>", "<sip:100@example.com>", "vm@x");
  const int32_t caller_leg = leg(waiting, 0, true, "21");
  cobjs.set(waiting, col_cobjs_leg, str::str_int(caller_leg), false, false);
  cobjs.set(waiting, col_cobjs_iu, str::str_int(alice), false, false);
  cobjs.set(waiting, col_cobjs_type, str("mailbox"), true, true);
  dial("*86*");
  EXPECT_EQ(legs.get(primary, col_legs_ref).to_int(), waiting);
  // The mailbox call is now a plain call of the waiting caller and alice,
  // both answered; alice's dialling call had no other leg and is gone.
  EXPECT_EQ(t(cobjs.get(waiting, col_cobjs_type)), "attendant");
  EXPECT_EQ(cobjs.get(waiting, col_cobjs_leg).to_int(), caller_leg);
  EXPECT_EQ(down(65, {19, 136}), (std::vector<std::string>{"7|200", "21|200"}));
  EXPECT_FALSE(cobjs.row_exists(c));
  EXPECT_EQ(down(57, {19, 17}), std::vector<std::string>{"21|\"Alice Smith\" <sip:100@example.com>"});
}

TEST_F(StarCodes, FailedRetrievePickupAndConnectEndAtTheStarCodeKind) {
  code("code_retrieve", "*86");
  code("code_pickup", "*87");
  code("code_connect", "*88");
  code("code_c1", "*89");
  for (const char* number : {"*86*", "*8677", "*86", "*87", "*87101", "*88", "*88abc", "*884711", "*89"}) {
    SCOPED_TRACE(number);
    dial(number);
    EXPECT_EQ(cell(col_cobjs_type), "starcode");
    EXPECT_EQ(legs.get(primary, col_legs_ref).to_int(), c);
  }
  // With the orbit list "*" an empty retrieve goes to the star-code kind at once.
  code("orbits", "*");
  dial("*86");
  EXPECT_EQ(cell(col_cobjs_type), "starcode");
}

TEST_F(StarCodes, ConnectJoinsALegOfTheSameDomainOnly) {
  code("code_connect", "*88");
  const int32_t talking = call(d, "<sip:5551234@example.com>", "<sip:101@example.com>", "t@x");
  const int32_t outside = leg(talking, 0, true, "31");
  cobjs.set(talking, col_cobjs_leg, str::str_int(outside), true, true);
  const int32_t ringing = leg(talking, bob, false, "32");
  const int32_t answered = leg(talking, bob, false, "33");

  const int32_t foreign_domain = domain();
  const int32_t foreign = call(foreign_domain, "<sip:1@x>", "<sip:2@x>", "f@x");
  const int32_t foreign_leg = leg(foreign, 0, true, "41");
  dial(("*88" + n(foreign_leg)).c_str());
  EXPECT_EQ(cell(col_cobjs_type), "starcode");
  EXPECT_EQ(legs.get(primary, col_legs_ref).to_int(), c);

  dial(("*88" + n(outside)).c_str());
  EXPECT_EQ(legs.get(primary, col_legs_ref).to_int(), talking);
  // bob's legs end; alice's leg and the outside caller answer each other once.
  EXPECT_EQ(down(65, {19, 136}), (std::vector<std::string>{"32|1487", "33|1487", "7|200", "31|200"}));
  (void)ringing;
  (void)answered;
}

TEST_F(StarCodes, CellPickupMovesTheTrunkCallToThisPhone) {
  code("code_c1", "*89");
  code("code_c3", "*83");
  const int32_t trunk_call = call(d, "<sip:5551234@carrier.net>", "<sip:100@example.com>", "tc@x");
  const int32_t far_end = leg(trunk_call, 0, true, "51");
  const int32_t cell_leg = leg(trunk_call, alice, false, "52");
  legs.set(cell_leg, col_legs_trunk, str("1"), true, true);

  dial("*89");
  // The cell phone's leg ends; this phone and the far end answer each other once.
  EXPECT_EQ(down(65, {19, 136}), (std::vector<std::string>{"52|486", "7|200", "51|200"}));
  EXPECT_EQ(legs.get(primary, col_legs_ref).to_int(), trunk_call);
  EXPECT_EQ(cobjs.get(trunk_call, col_cobjs_leg).to_int(), far_end);
  EXPECT_FALSE(cobjs.row_exists(c));  // the dialling call lost its only leg

  // "*83" counts only while the extension has a trunk leg; it is dialled in
  // a new call of this phone.
  c = call(d, "\"Alice\" <sip:100@example.com>", "<sip:101@example.com>", "call-2@phone");
  cobjs.set(c, col_cobjs_leg, str::str_int(primary), true, true);
  legs.set(primary, col_legs_ref, str::str_int(c), true, true);
  legs.set(cell_leg, col_legs_trunk, str(), true, true);
  dial("*83");  // then one of the 53 settings like any other
  EXPECT_EQ(cell(col_cobjs_type), "starcode");
  // The star-code kind took the call (until it exists it hangs up busy);
  // nothing was picked up.
  EXPECT_EQ(down(65, {19, 136}), std::vector<std::string>{"7|486"});
  EXPECT_EQ(legs.get(primary, col_legs_ref).to_int(), c);
}

TEST_F(StarCodes, OtherStarCodesFreeTheCoLineAndUnmatchedCodesAreDialled) {
  code("code_dnde", "*78");
  const int32_t line = row(colines, {{&col_colines_user, n(alice)}, {&col_colines_ts, "123"}});
  dial("*78");
  EXPECT_EQ(cell(col_cobjs_type), "starcode");
  EXPECT_EQ(t(colines.get(line, col_colines_user)), "");

  dial("*5");
  EXPECT_EQ(cell(col_cobjs_type), "extcall");
  EXPECT_EQ(shown(), std::vector<std::string>{"7|<sip:*5@example.com>"});
  EXPECT_FALSE(handle_star_code(c, primary, alice, d, str()));
}

}  // namespace
