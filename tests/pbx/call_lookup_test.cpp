// Lookups of live legs, the availability test of extensions, capture
// settings, trunk credentials and account templates.
#include "pbx/call_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/soap_tags.h"
#include "foundation/clock.h"
#include "foundation/time_text.h"
#include "tests/pbx/call_fixture.h"

namespace {

using namespace call_test;

class CallLookup : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    d = domain();
    alice = account(d, "100");
    bob = account(d, "45");
    for (int32_t a : {alice, bob})
      users.set(a, str("alias"), str::str_int(user_alias.find(col_user_alias_user, str::str_int(a))), false, false);
  }
  void setting(int32_t a, const str& column, const char* value) {
    extensions.set(users.get(a, col_users_id).to_int(), column, str(value), false, false);
  }
  int32_t d = 0, alice = 0, bob = 0;
};

TEST_F(CallLookup, ActiveLegAndPrimary) {
  int32_t c = call(d, "<sip:100@h>", "<sip:45@h>");
  int32_t p = leg(c, alice, true, "1");
  int32_t a = leg(c, bob, false, "2");
  int32_t b = leg(c, bob, false, "3");
  cobjs.set(c, col_cobjs_leg, str::str_int(p), false, false);
  EXPECT_EQ(cobj_primary_leg(c), p);
  EXPECT_EQ(cobj_primary_leg(c + 9), 0);
  EXPECT_EQ(find_active_leg(c, 0), a);  // never the primary with leg 0
  EXPECT_EQ(find_active_leg(c, a), p);
  legs.set(a, col_legs_state, str("terminated"), false, false);
  EXPECT_EQ(find_active_leg(c, 0), b);
  legs.set(b, col_legs_state, str("terminated"), false, false);
  EXPECT_EQ(find_active_leg(c, 0), 0);
}

TEST_F(CallLookup, ExtensionCanTakeCall) {
  // Two legs of one call, one of another, all of alice.
  int32_t c1 = call(d, "<sip:100@h>", "<sip:45@h>", "one");
  int32_t c2 = call(d, "<sip:100@h>", "<sip:46@h>", "two");
  struct {
    const char* what;
    const char* cw;
    const char* lines;
    int legs_in_c1;
    int legs_in_c2;
    bool check_cw, single, internal;
    bool expected;
  } cases[] = {
      {"no settings", "", "", 1, 0, true, false, false, true},
      {"lines 0 refuses every call", "", "0", 0, 0, true, false, false, false},
      {"lines 2, two legs of one call", "", "2", 2, 0, true, false, false, true},
      {"lines 2, legs of two calls", "", "2", 1, 1, true, false, false, false},
      {"single call with a leg", "", "5", 1, 0, true, true, false, false},
      {"single call without a leg", "", "5", 0, 0, true, true, false, true},
      {"cw false, a leg", "false", "", 1, 0, true, false, false, false},
      {"cw false, not checked", "false", "", 1, 0, false, false, false, true},
      {"cw external, internal call, a leg", "external", "", 1, 0, true, false, true, false},
      {"cw external, external call, a leg", "external", "", 1, 0, true, false, false, true},
      {"cw internal, external call, a leg", "internal", "", 1, 0, true, false, false, false},
      {"cw false, no leg", "false", "", 0, 0, true, false, false, true},
  };
  for (const auto& k : cases) {
    legs.clear();
    setting(alice, col_extensions_cw, k.cw);
    setting(alice, col_extensions_lines, k.lines);
    for (int i = 0; i < k.legs_in_c1; ++i) leg(c1, alice, false, ("a" + n(i)).c_str());
    for (int i = 0; i < k.legs_in_c2; ++i) leg(c2, alice, false, ("b" + n(i)).c_str());
    EXPECT_EQ(extension_can_take_call(alice, k.check_cw, k.single, k.internal), k.expected) << k.what;
  }
  EXPECT_TRUE(extension_can_take_call(0, true, true, true));
  // A terminated leg not yet removed still counts where call waiting is off.
  legs.clear();
  setting(alice, col_extensions_cw, "external");
  setting(alice, col_extensions_lines, "");
  int32_t l = leg(c1, alice, false, "t");
  legs.set(l, col_legs_state, str("terminated"), false, false);
  EXPECT_FALSE(extension_can_take_call(alice, true, false, true));
  // The external-call marker counts only where call waiting is off.
  legs.clear();
  setting(alice, col_extensions_extcall, "4711");
  setting(alice, col_extensions_extts, t(time_to_hex(now_ns() + 60000000000ULL)).c_str());
  EXPECT_FALSE(extension_can_take_call(alice, true, false, true));
  EXPECT_TRUE(extension_can_take_call(alice, true, false, false));
  // Run out: the marker is emptied and no longer counts.
  setting(alice, col_extensions_extts, t(time_to_hex(now_ns() - 1000)).c_str());
  EXPECT_TRUE(extension_can_take_call(alice, true, false, true));
  EXPECT_EQ(t(extensions.get(users.get(alice, col_users_id).to_int(), col_extensions_extts)), "");
}

TEST_F(CallLookup, AccountMacros) {
  users.set(bob, col_users_param2, str("P2"), false, false);
  users.set(bob, col_users_ani, str("0301234"), false, false);
  struct {
    const char* pattern;
    int32_t account;
    const char* caller;
    const char* expected;
  } cases[] = {
      {"9$u", bob, "", "945"},      {"$x12", bob, "", "12"},         {"$$$2", bob, "", "$P2"},
      {"pre$fpost", bob, "<sip:123@h>", "123"}, {"pre$f", bob, "", ""}, {"$1", bob, "", ""},
      {"abc$", bob, "", "abc"},     {"9$u", 0, "", ""},              {"$A-$U", bob, "", "0301234-45"},
      {"plain", 0, "", "plain"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(t(expand_account_macros(str(k.pattern), k.account, str(k.caller))), k.expected) << k.pattern;
}

TEST_F(CallLookup, CaptureSettings) {
  str stored = capture_setting_for_storage(str("60"));
  EXPECT_EQ(t(stored.field(1, ' ')), "60");
  uint64_t expiry = parse_time_ms(stored.field(0, ' '));
  EXPECT_GE(expiry, now_ms() + 59000);
  EXPECT_LE(expiry, now_ms() + 61000);
  struct {
    const char* value;
    bool active;
  } values[] = {{"true", true}, {"", false}, {"1700000000.000", false}, {"0.000 60", false},
                {"1.000 60", false}, {"false", false}};
  for (const auto& v : values) EXPECT_EQ(capture_setting_active(str(v.value)), v.active) << v.value;
  EXPECT_TRUE(capture_setting_active(stored));
  EXPECT_EQ(t(capture_setting_for_storage(str("on"))), "on");
  EXPECT_EQ(t(capture_setting_for_storage(str("12 x"))), "12 x");
  int32_t tr = row(trunks, {{&col_trunks_pcap, t(stored)}});
  EXPECT_TRUE(trunk_capture_active(tr));
  trunks.set(tr, col_trunks_pcap, str("1.000 60"), false, false);
  EXPECT_FALSE(trunk_capture_active(tr));
  EXPECT_EQ(t(trunks.get(tr, col_trunks_pcap)), "");
}

TEST_F(CallLookup, TrunkCredentials) {
  int32_t a = row(trunks, {{&col_trunks_reg_user, "user"}, {&col_trunks_reg_account, "acct"}, {&col_trunks_reg_pass, "pw"}});
  int32_t b = row(trunks, {{&col_trunks_reg_account, "acct"}, {&col_trunks_reg_pass, "pw2"}});
  credential_pairs list;
  get_trunk_reg_accounts(a, list);
  get_trunk_reg_accounts(b, list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(t(list[0].first), "user");
  EXPECT_EQ(t(list[1].first), "acct");
  EXPECT_EQ(t(list[1].second), "pw2");
  set_dialog_credentials_from_trunk(str("5"), str(""));
  set_dialog_credentials_from_trunk(str("5"), str("0"));
  EXPECT_TRUE(posted_down.empty());
  set_dialog_credentials_from_trunk(str("5"), str::str_int(a));
  EXPECT_EQ(posted_down.size(), 1u);
  std::vector<std::string> got = posted_kind(soap_parse(posted_down[0]).kind, {19, soap_tag_user_name});
  EXPECT_EQ(got, std::vector<std::string>{"5|user"});
}

}  // namespace
