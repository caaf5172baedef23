// Connect handling: ending the other legs of a call, and moving a leg of
// another call into a call (pickup), with what is posted down: dialog
// states (kind 65), identities (kind 62), media joins (kind 10).
#include "pbx/call_connect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/soap_tags.h"
#include "tests/pbx/call_fixture.h"

namespace {

using namespace call_test;

// Every value of every message of the kind, "|" between values.
std::vector<std::string> all_fields(int32_t kind) {
  std::vector<std::string> out;
  for (const str& m : posted_down) {
    soap_parsed p = soap_parse(m);
    if (p.kind != kind) continue;
    std::string line;
    for (const auto& [tag, value] : p.fields) line += (line.empty() ? "" : "|") + value;
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> states() {
  std::vector<std::string> out;
  for (const std::string& s : posted_kind(soap_kind_dialog_state_set, {19, 136})) out.push_back(s);
  return out;
}

class CallConnect : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    d = domain();
    alice = account(d, "100");
    bob = account(d, "101");
    carol = account(d, "102");
  }
  int32_t d = 0, alice = 0, bob = 0, carol = 0;
};

TEST_F(CallConnect, DisconnectOtherLegsKeepsPrimaryKeptAndTeamsHeld) {
  struct {
    bool keep_primary;
    std::vector<std::string> ended;
  } cases[] = {{false, {"4|486"}}, {true, {"2|486", "4|486"}}};
  for (const auto& k : cases) {
    legs.clear();
    cobjs.clear();
    posted_down.clear();
    int32_t c = call(d, "<sip:100@h>", "<sip:101@h>");
    int32_t p = leg(c, alice, true, "1");
    cobjs.set(c, col_cobjs_leg, str::str_int(p), false, false);
    int32_t keep = leg(c, bob, false, "2");
    int32_t teams = leg(c, bob, false, "3");
    legs.set(teams, col_legs_teamshold, str("true"), false, false);
    leg(c, bob, false, "4");
    disconnect_other_legs(c, k.keep_primary ? p : keep, 486, str("Busy Here"));
    EXPECT_EQ(states(), k.ended) << k.keep_primary;
    EXPECT_NE(t(legs.get(p, col_legs_state)), "terminated");
  }
}

TEST_F(CallConnect, ConnectCallPortsOrder) {
  connect_call_ports(str("1"), str("2"), false);
  EXPECT_TRUE(states().empty());
  EXPECT_EQ(all_fields(soap_kind_connect_calls), std::vector<std::string>{"2|1"});
  EXPECT_EQ(posted_kind(69, {19}), (std::vector<std::string>{"2", "1"}));
  posted_down.clear();
  connect_call_ports(str("1"), str("2"), true);
  EXPECT_EQ(states(), (std::vector<std::string>{"2|200", "1|200"}));
}

// Call pickup: carol's leg J of her own call joins bob's ringing leg K.
TEST_F(CallConnect, DropCallAfterConnect) {
  struct {
    const char* kind;
    bool plain;  // becomes a plain call and the other ringing legs end
  } cases[] = {{"", true}, {"myown", true}, {"hunt", false}, {"acd", false}};
  for (const auto& k : cases) {
    legs.clear();
    cobjs.clear();
    posted_down.clear();
    seen().dirty.clear();
    int32_t c = call(d, "<sip:100@h>", "<sip:101@h>", "call-c");
    cobjs.set(c, col_cobjs_type, str(k.kind), false, false);
    int32_t p = leg(c, alice, true, "1");
    cobjs.set(c, col_cobjs_leg, str::str_int(p), false, false);
    legs.set(p, col_legs_state, str("connected"), false, false);  // the caller, hearing ring-back
    int32_t kk = leg(c, bob, false, "2");
    int32_t other = leg(c, bob, false, "3");
    int32_t f = call(d, "<sip:102@h>", "<sip:*8@h>", "call-f");
    int32_t j = leg(f, carol, true, "9");
    cobjs.set(f, col_cobjs_leg, str::str_int(j), false, false);
    legs.set(j, col_legs_source, str("udp:192.0.2.9:5060"), false, false);
    bool f_has_more = std::string(k.kind) == "myown";
    int32_t y = f_has_more ? leg(f, 0, false, "8") : 0;
    drop_call_after_connect(c, j, kk);
    EXPECT_EQ(legs.get(j, col_legs_ref).to_int(), c) << k.kind;
    EXPECT_EQ(t(legs.get(kk, col_legs_state)), "connected") << k.kind;
    EXPECT_EQ(t(legs.get(j, col_legs_source)), "udp:192.0.2.9:5060") << k.kind;
    EXPECT_EQ(all_fields(soap_kind_connect_calls), std::vector<std::string>{"9|2"}) << k.kind;
    std::vector<std::string> ids = all_fields(soap_kind_dialog_cid_set);
    ASSERT_EQ(ids.size(), 2u) << k.kind;
    EXPECT_EQ(ids[0].substr(0, 2), "9|");
    EXPECT_NE(ids[0].find("<sip:101@h>"), std::string::npos) << ids[0];  // K placed to bob: its far end is "to"
    EXPECT_EQ(ids[1].substr(0, 2), "2|");
    EXPECT_NE(ids[1].find("<sip:102@h>"), std::string::npos) << ids[1];  // J came from carol
    std::vector<std::string> got = states();
    if (k.plain) {
      EXPECT_EQ(t(cobjs.get(c, col_cobjs_type)), "attendant") << k.kind;
      EXPECT_EQ(cobjs.get(c, col_cobjs_leg).to_int(), kk) << k.kind;
      EXPECT_EQ(t(legs.get(other, col_legs_state)), "terminated") << k.kind;
      EXPECT_EQ(t(legs.get(p, col_legs_state)), "connected") << k.kind;  // the former primary is not ended
      EXPECT_EQ(got.front(), "3|486") << k.kind;
    } else {
      EXPECT_EQ(t(cobjs.get(c, col_cobjs_type)), k.kind);
      // An ACD's other legs wait for the kind; a hunt group ends them when it takes the answer.
      if (std::string(k.kind) == "acd") EXPECT_NE(t(legs.get(other, col_legs_state)), "terminated");
      else EXPECT_EQ(got.back(), "3|1487");  // after the join's own answer
      EXPECT_EQ(t(legs.get(p, col_legs_state)), "connected") << k.kind;  // the caller stays
    }
    // The dialogs of J and K answered (J first); J's former call ends without J.
    std::vector<std::string> answered;
    for (const std::string& s : got)
      if (s.substr(s.find('|')) == "|200") answered.push_back(s);
    EXPECT_EQ(answered, (std::vector<std::string>{"9|200", "2|200"})) << k.kind;
    if (f_has_more) {
      EXPECT_TRUE(cobj_delete_timers.count(f));
      EXPECT_EQ(t(legs.get(y, col_legs_state)), "terminated");
      EXPECT_EQ(got.back(), "8|486");
    } else {
      EXPECT_FALSE(cobjs.row_exists(f)) << k.kind;  // it had no leg left but J
    }
    EXPECT_TRUE(cobjs.row_exists(c));
    EXPECT_TRUE(legs.row_exists(j));
    bool marked = false;
    for (int32_t a : seen().dirty) marked |= a == bob;
    EXPECT_TRUE(marked) << k.kind;
  }
}

}  // namespace
