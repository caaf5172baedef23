// Hold and resume: what each kind of call lets happen to the other party,
// the hold time kept in the call object, and the legs a hold ignores.
#include "pbx/call_hold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bus/media_tags.h"
#include "bus/soap_tags.h"
#include "foundation/time_text.h"
#include "tests/pbx/call_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using namespace call_test;

// The system log with SIP and APP lines kept too.
class call_log : public log_capture {
 public:
  call_log() {
    saved_sip = system_log.level[log_cat_sip];
    saved_app = system_log.level[log_cat_app];
    system_log.level[log_cat_sip] = 9;
    system_log.level[log_cat_app] = 9;
  }
  ~call_log() {
    system_log.level[log_cat_sip] = saved_sip;
    system_log.level[log_cat_app] = saved_app;
  }

 private:
  uint32_t saved_sip = 0, saved_app = 0;
};

class CallHold : public call_world {
 protected:
  int32_t c = 0, holder = 0, other = 0;

  void two_party(const char* kind, const char* state = "connected") {
    if (c != 0) {  // the ports of the last case's legs would be found first
      legs.delete_where(col_legs_ref, str::str_int(c));
      cobjs.delete_row(c);
    }
    c = call(domain(), "<sip:a@h>", "<sip:b@h>");
    cobjs.set(c, col_cobjs_type, str(kind), true, true);
    cobjs.set(c, col_cobjs_state, str(state), true, true);
    holder = leg(c, 41, true, "10");
    other = leg(c, 42, false, "11");
    cobjs.set(c, col_cobjs_leg, str::str_int(holder), true, true);
    legs.set(holder, col_legs_state, str("connected"), true, true);
    legs.set(other, col_legs_state, str("connected"), true, true);
  }
  static std::vector<std::string> moh_posted() {
    return posted_kind(soap_kind_set_mohfile, {media_tag::call_id, media_tag::moh_gain_target});
  }
  static std::vector<std::string> cleared() { return posted_kind(soap_kind_clear_rtp_dest, {19}); }
};

TEST_F(CallHold, DirectionsThatHold) {
  const std::pair<const char*, bool> cases[] = {{"recvonly", true}, {"sendonly", true},  {"inactive", true},
                                                {"sendrecv", false}, {"", false},         {"Inactive", false},
                                                {"sendonly ", false}, {"garbage\x01", false}};
  for (const auto& [d, hold] : cases) EXPECT_EQ(is_hold_direction(str(d)), hold) << d;
}

TEST_F(CallHold, TheKindDecidesWhetherTheOtherPartyHearsMusic) {
  struct Case {
    const char* kind;
    const char* state;
    bool carried_out;
  } cases[] = {
      {"attendant", "connected", true}, {"hunt", "alerting", false},      {"hunt", "connected", true},
      {"acd", "connected", true},       {"extcall", "connected", true},   {"starcode", "alerting", true},
      {"hoot", "connected", false},     {"caller", "connected", false},   {"mailbox", "connected", false},
      {"", "connected", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.kind) + " " + k.state);
    posted_down.clear();
    seen().dirty.clear();
    two_party(k.kind, k.state);
    hold_call(hold_request{str("10"), str("sendonly")});
    EXPECT_EQ(t(legs.get(holder, col_legs_state)), "holding");
    EXPECT_FALSE(cobjs.get(c, col_cobjs_hs).empty());
    if (k.carried_out) {
      EXPECT_EQ(t(legs.get(other, col_legs_state)), "onhold");
      // The domain's source at full volume: 100 % is 65536 in 16.16.
      EXPECT_EQ(moh_posted(), std::vector<std::string>{"11|65536"});
      EXPECT_EQ(cleared(), (std::vector<std::string>{"10", "11"}));
      EXPECT_FALSE(legs.get(other, col_legs_moh).empty());
      EXPECT_NE(std::find(seen().dirty.begin(), seen().dirty.end(), 42), seen().dirty.end());
    } else {
      EXPECT_EQ(t(legs.get(other, col_legs_state)), "connected");
      EXPECT_TRUE(moh_posted().empty());
      EXPECT_TRUE(cleared().empty());
      EXPECT_EQ(std::find(seen().dirty.begin(), seen().dirty.end(), 42), seen().dirty.end());
    }
    posted_down.clear();
    hold_call(hold_request{str("10"), str("sendrecv")});
    EXPECT_EQ(t(legs.get(holder, col_legs_state)), "connected");
    EXPECT_EQ(t(legs.get(other, col_legs_state)), "connected");
    EXPECT_TRUE(cobjs.get(c, col_cobjs_hs).empty());
    EXPECT_TRUE(legs.get(other, col_legs_moh).empty());
  }
}

TEST_F(CallHold, HoldTimeCountsFromTheFirstHold) {
  two_party("attendant");
  // Put on hold 5 s ago; a second hold must not restart the clock.
  cobjs.set(c, col_cobjs_hs, str("1000.000"), true, true);
  hold_call(hold_request{str("10"), str("inactive")});
  EXPECT_EQ(t(cobjs.get(c, col_cobjs_hs)), "1000.000");
  hold_call(hold_request{str("10"), str("")});
  EXPECT_TRUE(cobjs.get(c, col_cobjs_hs).empty());
  int64_t dh = cobjs.get(c, col_cobjs_dh).to_int64();
  EXPECT_GT(dh, int64_t{1000} * 1000);  // from 1000 s after 1970 until now
  // A resume without an open hold adds nothing.
  hold_call(hold_request{str("10"), str("sendrecv")});
  EXPECT_EQ(cobjs.get(c, col_cobjs_dh).to_int64(), dh);
}

TEST_F(CallHold, TrunkLegsAndUnknownLegsAreIgnored) {
  two_party("attendant");
  int32_t trunk = row(trunks, {});
  legs.set(holder, col_legs_trunk, str::str_int(trunk), true, true);
  call_log log;
  hold_call(hold_request{str("10"), str("recvonly")});
  EXPECT_TRUE(log.has("Ignore call hold from trunk"));
  EXPECT_TRUE(cobjs.get(c, col_cobjs_hs).empty());
  EXPECT_EQ(t(legs.get(holder, col_legs_state)), "connected");
  hold_call(hold_request{str("99"), str("recvonly")});
  EXPECT_TRUE(log.has("Hold: Call 99 not found"));
  EXPECT_TRUE(moh_posted().empty());
}

}  // namespace
