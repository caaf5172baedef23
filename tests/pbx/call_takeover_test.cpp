#include "pbx/call_takeover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bus/soap_tags.h"
#include "tests/pbx/call_fixture.h"
#include "tests/pbx/trunks/category_levels.h"
#include "tests/support/log_capture.h"

namespace {

using namespace call_test;

class call_takeover : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    d = domain();
    other = domain();
  }
  // An account whose primary alias (its name in log lines) is the name.
  static int32_t named(int32_t domain, const char* name, const char* type = "extensions") {
    const int32_t a = account(domain, name, type);
    users.set(a, col_users_alias, str::str_int(user_alias.find(col_user_alias_user, str::str_int(a))), false, false);
    return a;
  }
  std::vector<std::string> answers() { return posted_kind(soap_kind_dialog_state_set, {19, 136}); }
  int32_t d = 0, other = 0;
};

TEST_F(call_takeover, ReplacedLegByLegCallIdThenByTheCallsIdInTheDomain) {
  // c1: a call of d whose placed leg carries the Call-ID "placed".
  const int32_t c1 = call(d, "<sip:1@x>", "<sip:2@x>", "shared");
  const int32_t in1 = leg(c1, 0, true, "1");
  const int32_t out1 = leg(c1, 0, false, "2");
  legs.set(out1, col_legs_cid, str("placed"), true, true);
  // c2 (other domain) owns a leg with the Call-ID "foreign" and has the id
  // "shared" too; c3 of d has the id "inbound-only" with inbound legs only,
  // c4 of d the same id and a placed leg.
  const int32_t c2 = call(other, "<sip:1@y>", "<sip:2@y>", "shared");
  const int32_t out2 = leg(c2, 0, false, "3");
  legs.set(out2, col_legs_cid, str("foreign"), true, true);
  const int32_t c3 = call(d, "<sip:1@x>", "<sip:2@x>", "inbound-only");
  leg(c3, 0, true, "4");
  const int32_t c4 = call(d, "<sip:1@x>", "<sip:2@x>", "inbound-only");
  leg(c4, 0, true, "5");
  const int32_t out4 = leg(c4, 0, false, "6");
  (void)in1;
  struct find_case {
    const char* name;
    int32_t domain;
    const char* call_id;
    int32_t expected;
  };
  const find_case cases[] = {
      {"a leg's cid", d, "placed", out1},
      {"a leg's cid in another domain is not reached", d, "foreign", 0},
      {"the same cid from its own domain", other, "foreign", out2},
      {"the call's id: its first leg that is not inbound", d, "shared", out1},
      {"the call's id from the other domain: that domain's call", other, "shared", out2},
      {"a call with inbound legs only is passed over", d, "inbound-only", out4},
      {"unknown", d, "nobody", 0},
      {"empty Call-ID", d, "", 0},
      {"no domain", 0, "placed", 0},
  };
  for (const find_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_replaced_leg(c.domain, str(c.call_id)), c.expected);
  }
}

TEST_F(call_takeover, NewLegMovesIntoTheReplacedCallAndIsAnswered) {
  const int32_t target = call(d, "<sip:1@x>", "<sip:2@x>", "old");
  const int32_t kept = leg(target, 0, true, "1");
  const int32_t replaced = leg(target, 0, false, "2");
  const int32_t former = call(d, "<sip:3@x>", "<sip:2@x>", "new");
  const int32_t new_leg = leg(former, 0, true, "7");
  cobjs.set(target, col_cobjs_leg, str::str_int(kept), true, true);
  posted_down.clear();
  take_over_replaced_call(replaced, new_leg);
  EXPECT_EQ(legs.get(new_leg, col_legs_ref).to_int(), target);
  // The new leg is answered first; the joined call then treats it as the
  // leg that answered (the replaced leg ends, the legs are connected).
  const std::vector<std::string> posted = answers();
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted[0], "7|200");
  EXPECT_NE(std::find(posted.begin(), posted.end(), "1|200"), posted.end());
  EXPECT_TRUE(!cobj_exists(former) || cobj_delete_timers.count(former));  // the former call ends
  EXPECT_TRUE(cobj_exists(target));
  EXPECT_FALSE(cobj_delete_timers.count(target));
}

TEST_F(call_takeover, TakingOverALegOfTheOwnCallChangesNothing) {
  const int32_t c = call(d, "<sip:1@x>", "<sip:2@x>", "old");
  const int32_t a = leg(c, 0, true, "1");
  const int32_t b = leg(c, 0, false, "2");
  const int32_t orphan = add_leg(false, str("9"), str("cid-9"), str(), str(), str(), 0, false);
  posted_down.clear();
  take_over_replaced_call(b, a);
  take_over_replaced_call(orphan, a);  // a leg of no call: nothing to join
  EXPECT_EQ(legs.get(a, col_legs_ref).to_int(), c);
  EXPECT_TRUE(answers().empty());
  EXPECT_TRUE(cobj_delete_timers.empty());
}

TEST_F(call_takeover, ConnectPermission) {
  const int32_t agent = named(d, "41");
  const int32_t stranger = named(d, "42");
  const int32_t acd = named(d, "700", "acds");
  users.set(acd, col_users_id, str::str_int(acds.create_row(false)), false, false);
  acds.set(users.get(acd, col_users_id).to_int(), col_acds_all_agents, str("41"), false, false);
  const int32_t hunt = named(d, "800", "hunts");

  const int32_t mine = call(d, "<sip:43@x>", "<sip:*5@x>", "dialler");
  const int32_t dialling = leg(mine, 0, true, "1");
  const int32_t abroad = call(other, "<sip:43@y>", "<sip:1@y>", "abroad");
  const int32_t foreign = leg(abroad, 0, false, "2");

  // An ACD call whose agent leg belongs to `ext`, owned by `owner`.
  auto acd_leg = [&](const char* type, int32_t owner, int32_t ext) {
    const int32_t c = call(d, "<sip:+1555@x>", "<sip:700@x>", "queued");
    cobjs.set(c, col_cobjs_type, str(type), false, false);
    cobjs.set(c, col_cobjs_iu, str::str_int(owner), false, false);
    return leg(c, ext, false, "3");
  };
  struct connect_case {
    const char* name;
    int32_t target;
    bool permitted;
    bool logged;
  };
  const connect_case cases[] = {
      {"another domain's call", foreign, false, false},
      {"an ordinary call of the domain", acd_leg("", 0, stranger), true, false},
      {"an ACD call with its agent on the leg", acd_leg("acd", acd, agent), true, false},
      {"an ACD call with a non-agent on the leg", acd_leg("acd", acd, stranger), false, true},
      {"an ACD call whose owner is no ACD", acd_leg("acd", hunt, agent), false, false},
      {"an ACD call without owner", acd_leg("acd", 0, agent), false, false},
  };
  for (const connect_case& c : cases) {
    SCOPED_TRACE(c.name);
    log_capture log(9);
    category_levels levels({log_cat_app}, 4);
    EXPECT_EQ(acd_connect_permitted(dialling, c.target), c.permitted);
    EXPECT_EQ(log.has("ACD 700: Missing permission for 42 to connect to call"), c.logged);
  }
  // A target leg whose call is gone, or a dialling leg of no call.
  const int32_t loose = add_leg(false, str("8"), str("cid-8"), str(), str(), str(), 0, false);
  EXPECT_FALSE(acd_connect_permitted(dialling, loose));
  EXPECT_FALSE(acd_connect_permitted(loose, dialling));
}

}  // namespace
