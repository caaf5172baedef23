// Dialling: which kind a dialled number reaches, with which owner, alias and
// shown identity; the loop guard and clean start; dial-plan pass-through
// codes; the redial memory; fax numbers; ACD agents' outside calls; park
// orbits; and the dial plan a user dials with.
#include "pbx/dial_number.h"

#include <gtest/gtest.h>

#include "tests/pbx/dial_fixture.h"

namespace {

using namespace dial_test;

int32_t alias_row(const char* name) { return user_alias.find(col_user_alias_name, str(name)); }

class DialNumber : public dial_world {
 protected:
  void SetUp() override {
    dial_world::SetUp();
    domains.set(d, col_domains_mb_prefix, str("8"), true, true);
    bob = account(d, "101");
    alias(d, bob, "bobby");
    for (const auto& [name, type] : std::vector<std::pair<const char*, const char*>>{
             {"200", "attendants"}, {"300", "hunts"}, {"400", "conferences"}, {"500", "hoots"}, {"600", "acds"},
             {"700", "srvflags"}, {"800", "ivrnodes"}, {"900", "alerts"}, {"950", "callingcards"}, {"990", "colines"}})
      named[name] = account(d, name, type);
  }
  int32_t bob = 0;
  std::map<std::string, int32_t> named;
};

TEST_F(DialNumber, EachNumberReachesItsKind) {
  struct dial_case {
    const char* number;
    const char* type;
    const char* owner;  // account name, "" for none, "caller" for alice
    const char* alias;  // alias name whose row lands in il, "" for none
    const char* shown;  // the identity the caller's leg is shown (an extension
                        // without names shows its number as display name)
  };
  const dial_case cases[] = {
      {"101", "attendant", "", "101", "\"101\" <sip:101@example.com>"},
      {"bobby", "attendant", "", "bobby", "\"101\" <sip:101@example.com>"},
      {"200", "attendant", "200", "200", "<sip:200@example.com>"},
      {"300", "hunt", "300", "300", "<sip:300@example.com>"},
      {"400", "conference", "400", "400", "<sip:400@example.com>"},
      {"500", "hoot", "500", "500", "<sip:500@example.com>"},
      {"600", "acd", "600", "600", "<sip:600@example.com>"},
      {"700", "srvflag", "700", "", "<sip:700@example.com>"},
      {"800", "ivrnode", "800", "800", "<sip:800@example.com>"},
      {"900", "alert", "900", "900", "<sip:900@example.com>"},
      {"950", "extcall", "950", "950", "<sip:950@example.com>"},
      {"5551234", "extcall", "caller", "", "<sip:5551234@example.com>"},
      {"8101", "mailbox", "101", "", "\"101\" <sip:101@example.com>"},
  };
  for (const dial_case& k : cases) {
    SCOPED_TRACE(k.number);
    cobjs.set(c, col_cobjs_type, str(), false, false);
    cobjs.set(c, col_cobjs_iu, str(), false, false);
    cobjs.set(c, col_cobjs_loop, str(), false, false);
    posted_down.clear();
    dial_number(alice, 0, c, str(k.number));
    EXPECT_EQ(cell(col_cobjs_type), k.type);
    std::string owner = std::string(k.owner) == "caller" ? n(alice) : (*k.owner ? n(user_alias.get(alias_row(k.owner), col_user_alias_user).to_int()) : "");
    EXPECT_EQ(cell(col_cobjs_iu), owner);
    EXPECT_EQ(cell(col_cobjs_il), *k.alias ? n(alias_row(k.alias)) : "");
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0], "7|" + std::string(k.shown));
    EXPECT_EQ(cell(col_cobjs_dialplan), "0");
  }
}

TEST_F(DialNumber, MailboxAccessShowsTheMailboxAndDivertsToIt) {
  set(bob, "first_name", "Bob");
  dial_number(alice, 0, c, str("8101"));
  EXPECT_EQ(cell(col_cobjs_to), "\"Bob\" <sip:101@example.com>");
  EXPECT_EQ(cell(col_cobjs_diversion), "<sip:101@example.com>;reason=\"unconditional\"");
}

TEST_F(DialNumber, AnAccountTypeOutsideTheTableHangsUpNotFound) {
  dial_number(alice, 0, c, str("990"));
  EXPECT_EQ(cell(col_cobjs_type), "");
  EXPECT_EQ(down(65, {19, 136, 137}), std::vector<std::string>{"7|404|Not Found"});
}

TEST_F(DialNumber, LoopGuardHangsUpWithoutRouting) {
  cobjs.set(c, col_cobjs_loop, str("11"), true, true);  // beyond the default max_loop of 10
  dial_number(alice, 0, c, str("101"));
  EXPECT_EQ(cell(col_cobjs_type), "");
  EXPECT_EQ(down(65, {19, 136, 137}), std::vector<std::string>{"7|482|Loop Detected"});
  EXPECT_TRUE(shown().empty());
}

TEST_F(DialNumber, CleanStartEndsOtherLegsAndStopsMusic) {
  const int32_t p = plan("office");
  const int32_t other = leg(c, bob, false, "8");
  dial_number(alice, p, c, str("5551234"));
  ASSERT_FALSE(down(65, {19, 136}).empty());
  EXPECT_EQ(down(65, {19, 136})[0], "8|486");  // before the outside call starts
  EXPECT_EQ(t(legs.get(other, col_legs_state)), "terminated");
  EXPECT_EQ(down(69, {19, 80}), std::vector<std::string>{"7|-4"});
  EXPECT_EQ(cell(col_cobjs_dialplan), n(p));
}

// Numbers beginning with "*": a dial plan's pass-through entries send them
// out as dialled; otherwise an extension's "*" number is a feature code.
TEST_F(DialNumber, StarcodesOfTheDialPlanPassThrough) {
  code("code_cfr", "*7");
  struct pass_case {
    const char* starcodes;
    const char* number;
    int32_t user;  // 1: alice, 0: none
    const char* type;
  };
  const pass_case cases[] = {
      {"*71 *99", "*71", 1, "extcall"},   {"*7* ", "*712", 1, "extcall"}, {"*", "*5", 1, "extcall"},
      {"*99", "*71", 1, "starcode"},      {"", "*71", 1, "starcode"},     {"*8*", "*72", 1, "starcode"}, {"*7*", "*8", 1, "extcall"},
      {"", "*71", 0, "extcall"},
  };
  for (const pass_case& k : cases) {
    SCOPED_TRACE(std::string(k.starcodes) + " / " + k.number);
    cobjs.set(c, col_cobjs_type, str(), false, false);
    cobjs.set(c, col_cobjs_loop, str(), false, false);
    posted_down.clear();
    dial_number(k.user ? alice : 0, plan("p", "false", k.starcodes), c, str(k.number));
    EXPECT_EQ(cell(col_cobjs_type), k.type);
    if (std::string(k.type) == "extcall") {
      EXPECT_EQ(shown(), std::vector<std::string>{"7|<sip:" + std::string(k.number) + "@example.com>"});
    }
  }
}

TEST_F(DialNumber, InternalFalseSendsExtensionsAndMailboxesOut) {
  for (const char* number : {"101", "8101"}) {
    SCOPED_TRACE(number);
    cobjs.set(c, col_cobjs_loop, str(), false, false);
    dial_number(alice, plan("out", "false"), c, str(number));
    EXPECT_EQ(cell(col_cobjs_type), "extcall");
    EXPECT_EQ(cell(col_cobjs_iu), n(alice));
  }
}

TEST_F(DialNumber, OrdinaryNumbersAreRememberedForRedialFeatureCodesAreNot) {
  dial_number(alice, 0, c, str("5551234"));
  EXPECT_EQ(t(get_account_setting(alice, str("call_redial"))), "<sip:101@example.com>");
  cobjs.set(c, col_cobjs_to, str("<sip:*72@example.com>"), true, true);
  dial_number(alice, 0, c, str("*72"));
  EXPECT_EQ(t(get_account_setting(alice, str("call_redial"))), "<sip:101@example.com>");
  // Nobody dialling on behalf of an extension: nothing to remember.
  cobjs.set(c, col_cobjs_to, str("<sip:42@example.com>"), true, true);
  dial_number(0, 0, c, str("5551234"));
  EXPECT_EQ(t(get_account_setting(alice, str("call_redial"))), "<sip:101@example.com>");
}

TEST_F(DialNumber, AnExtensionsFaxNumberReachesItsMailboxAsFax) {
  set(bob, "fax", "5550002222  +1(555)000-1111");
  alias(d, bob, "+15550001111");
  dial_number(alice, 0, c, str("+15550001111"));
  EXPECT_EQ(cell(col_cobjs_type), "mailbox");
  EXPECT_EQ(cell(col_cobjs_iu), n(bob));
  EXPECT_EQ(cell(col_cobjs_diversion), "<sip:101@example.com>;reason=\"unconditional\"");
}

TEST_F(DialNumber, TrunkCallersSeeTheAccountsAni) {
  legs.set(primary, col_legs_ext, str(), true, true);
  set(bob, "ani", "+15551230000");
  dial_number(0, 0, c, str("101"));
  EXPECT_EQ(shown(), std::vector<std::string>{"7|<sip:+15551230000@example.com>"});
}

TEST_F(DialNumber, LoggedInAgentsOutsideCallsBelongToTheAcd) {
  const int32_t acd = named["600"];
  users.set(alice, col_users_acdani, str::str_int(acd), true, true);
  const int32_t trunk = row(trunks, {{&col_trunks_info_agent, "true"}});
  const int32_t plain = row(trunks, {});
  legs.set(primary, col_legs_trunk, str::str_int(trunk), true, true);
  const int32_t second = leg(c, 0, false, "9");
  legs.set(second, col_legs_trunk, str::str_int(plain), true, true);

  dial_number(alice, 0, c, str("5551234"));  // not logged in
  EXPECT_EQ(cell(col_cobjs_iu), n(alice));

  acd_agent_logins.insert({alice, acd});
  cobjs.set(c, col_cobjs_loop, str(), false, false);
  dial_number(alice, 0, c, str("5551234"));  // assign_to_acd not "true"
  EXPECT_EQ(cell(col_cobjs_iu), n(alice));

  code("assign_to_acd", "true");
  posted_down.clear();
  dial_number(alice, 0, c, str("5551234"));
  EXPECT_EQ(cell(col_cobjs_type), "extcall");
  EXPECT_EQ(cell(col_cobjs_iu), n(acd));
  EXPECT_EQ(cell(col_cobjs_ia), n(alice));
  EXPECT_EQ(down(59, {19, 149, 15}),
            std::vector<std::string>{"7|application/json|{\"event\":\"agent-connect\",\"account\":\"100\",\"name\":\"Alice Smith\"}"});

  posted_down.clear();
  send_agent_connect_event(c, alice);  // already told
  EXPECT_TRUE(down(59, {19}).empty());
}

TEST_F(DialNumber, OrbitNumbersParkOrRetrieve) {
  code("code_park", "*85");
  code("code_retrieve", "*86");
  const int32_t orbit = account(d, "77", "orbits");
  dial_number(alice, 0, c, str("77"));  // empty orbit: park, which the star-code kind carries out
  EXPECT_EQ(cell(col_cobjs_type), "starcode");

  const int32_t parked = call(d, "<sip:5550000@example.com>", "<sip:77@example.com>", "parked@x");
  cobjs.set(parked, col_cobjs_iu, str::str_int(orbit), false, false);
  cobjs.set(parked, col_cobjs_ia, str::str_int(orbit), false, false);
  cobjs.set(parked, col_cobjs_type, str("orbit"), true, true);
  leg(parked, 0, true, "12");
  // A second call of the user, now that the first belongs to the star-code kind.
  const int32_t again = call(d, "<sip:100@example.com>", "<sip:77@example.com>", "again@x");
  const int32_t again_leg = leg(again, alice, true, "13");
  cobjs.set(again, col_cobjs_leg, str::str_int(again_leg), true, true);
  posted_down.clear();
  dial_number(alice, 0, again, str("77"));
  EXPECT_EQ(legs.get(again_leg, col_legs_ref).to_int(), parked);
  EXPECT_EQ(down(57, {19, 17}), std::vector<std::string>{"12|<sip:77@example.com>"});

  // Without a user an orbit number does nothing further.
  const int32_t other = call(d, "<sip:5551111@example.com>", "<sip:77@example.com>", "other@x");
  dial_number(0, 0, other, str("77"));
  EXPECT_EQ(t(cobjs.get(other, col_cobjs_type)), "");
}

TEST_F(DialNumber, DialPlanOfAUser) {
  const int32_t own = plan("own"), room0 = plan("room0"), room1 = plan("room1"), fallback = plan("default");
  const int32_t acd_plan = plan("acd");
  domains.set(d, col_domains_default_dialplan, str::str_int(fallback), true, true);
  const int32_t acd = account(d, "600", "acds");
  set(acd, "dial_plan", std::to_string(acd_plan).c_str());
  struct plan_case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> settings;
    bool logged_in;
    int32_t expected;
  };
  const std::vector<plan_case> cases = {
      {"own plan", {{"dial_plan", n(own)}}, false, own},
      {"missing plan", {{"dial_plan", "999"}}, false, fallback},
      {"no plan", {}, false, fallback},
      {"hotel level 1", {{"dial_plan", n(own)}, {"euse", "hotel"}, {"checked_in", "true"}, {"access_level", "1"}}, false, room1},
      {"hotel level 0", {{"dial_plan", n(own)}, {"euse", "hotel"}, {"checked_in", "true"}, {"access_level", "0"}}, false, room0},
      {"hotel not checked in", {{"dial_plan", n(own)}, {"euse", "hotel"}}, false, own},
      {"agent", {{"dial_plan", n(own)}, {"use_acd_dp", "true"}, {"acdani", n(acd)}}, true, acd_plan},
      {"agent logged out", {{"dial_plan", n(own)}, {"use_acd_dp", "true"}, {"acdani", n(acd)}}, false, own},
  };
  domains.set(d, str("roomdp0"), str::str_int(room0), false, false);
  domains.set(d, str("roomdp1"), str::str_int(room1), true, true);
  for (const plan_case& k : cases) {
    SCOPED_TRACE(k.name);
    const int32_t u = account(d, "300");
    for (const auto& [s, v] : k.settings) set(u, s, v.c_str());
    if (k.logged_in) acd_agent_logins.insert({u, acd});
    EXPECT_EQ(get_dial_plan_for_user(u), k.expected);
  }
  // A room whose plan row is gone falls back to the domain's default.
  domains.set(d, str("roomdp1"), str("4711"), true, true);
  const int32_t room = account(d, "301");
  for (const char* s : {"euse=hotel", "checked_in=true", "access_level=1"}) {
    std::string kv(s);
    set(room, kv.substr(0, kv.find('=')).c_str(), kv.substr(kv.find('=') + 1).c_str());
  }
  EXPECT_EQ(get_dial_plan_for_user(room), fallback);
}

}  // namespace
