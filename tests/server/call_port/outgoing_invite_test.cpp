#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "server/call_port/invite_headers.h"
#include "server/call_port/ring_tone_header.h"
#include "tests/server/call_port/signalling_leg.h"

namespace {

using namespace leg_test;

class outgoing_invite : public leg_fixture {
 protected:
  void SetUp() override {
    leg_fixture::SetUp();
    set_server_setting(reg_max_ring_duration, str());
    ring_tone_table t;
    t["inside"] = {{"", 0, "<http://{domain}/dr2>"}};
    ring_tone_table_replace(t);
  }
  void TearDown() override {
    set_server_setting(reg_max_ring_duration, str());
    ring_tone_table_replace({});
    leg_fixture::TearDown();
  }

 public:
  trunk& add_trunk(const char* id) {
    trunk& t = trunk_table[str(id)];
    t.id = str(id);
    return t;
  }
};

// The headers of the INVITE for each kind of leg, in the order they go out.
TEST_F(outgoing_invite, headers_by_leg) {
  const std::string base[] = {"Allow-Events: refer",
                              "Supported: 100rel, replaces, norefersub",
                              "Allow: INVITE, ACK, CANCEL, BYE, REFER, PRACK, INFO, UPDATE",
                              "Accept: application/sdp",
                              "User-Agent: Brixa-PBX/0.1.0"};
  struct row {
    const char* name;
    void (*prepare)(call_port& leg, outgoing_invite& test);
    std::vector<std::string> extra;  // after the base headers
    size_t history;                  // History-Info entries carried
  } rows[] = {
      {"plain", [](call_port&, outgoing_invite&) {}, {}, 0},
      {"phone with everything",
       [](call_port& l, outgoing_invite&) {
         l.ring_tone = str("inside");
         l.diversion = str("<sip:30@x>;reason=unconditional");
         l.spam_score = str("3");
         l.in_reply_to = str("abc@x");
         l.geolocation = str("<cid:loc@x>");
         l.history_info = {str("<sip:1@x>;index=1"), str("<sip:2@x>;index=1.1")};
       },
       {"Alert-Info: <http://example.com/dr2>", "Diversion: <sip:30@x>;reason=unconditional", "X-SPAM-Score: 3",
        "In-Reply-To: abc@x", "Geolocation: <cid:loc@x>", "Geolocation-Routing: no"},
       0},
      {"trunk: no spam score, early media, history at threshold",
       [](call_port& l, outgoing_invite& t) {
         trunk& tr = t.add_trunk("7");
         tr.use_history = 2;
         tr.ignore_18x_sdp = true;
         l.trunk_id = str("7");
         l.spam_score = str("3");
         l.history_info = {str("<sip:1@x>;index=1"), str("<sip:2@x>;index=1.1")};
       },
       {"P-Early-Media: supported"},
       2},
      {"trunk: history below threshold",
       [](call_port& l, outgoing_invite& t) {
         t.add_trunk("7").use_history = 2;
         l.trunk_id = str("7");
         l.history_info = {str("<sip:1@x>;index=1")};
       },
       {},
       0},
      {"trunk without PRACK",
       [](call_port& l, outgoing_invite& t) {
         t.add_trunk("8").prack = false;
         l.trunk_id = str("8");
       },
       {},
       0},
      {"unknown trunk adds nothing", [](call_port& l, outgoing_invite&) { l.trunk_id = str("99"); }, {}, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    requests.clear();
    trunk_table.clear();
    leg->answer_applied = false;
    leg->trunk_id.clear();
    leg->history_info.clear();
    leg->diversion.clear();
    leg->spam_score.clear();
    leg->in_reply_to.clear();
    leg->geolocation.clear();
    leg->ring_tone.clear();
    r.prepare(*leg, *this);
    leg->send_invite();
    ASSERT_EQ(requests.size(), 1u);
    const sip_message& invite = requests[0];
    std::vector<std::string> expected(std::begin(base), std::end(base));
    if (std::string(r.name) == "trunk without PRACK") {
      expected[1] = "Supported: replaces, norefersub";
      expected[2] = "Allow: INVITE, ACK, CANCEL, BYE, REFER, INFO, UPDATE";
    }
    expected.insert(expected.end(), r.extra.begin(), r.extra.end());
    EXPECT_EQ(header_lines(invite), expected);
    EXPECT_EQ(invite.history_info.size(), r.history);
    EXPECT_EQ(s(invite.method), "INVITE");
    ASSERT_EQ(invite.bodies.size(), 1u);
    EXPECT_EQ(s(invite.bodies[0].content_type), "application/sdp");
    EXPECT_EQ(leg->oa_state, 3);
    EXPECT_TRUE(leg->invite_outstanding);
    EXPECT_TRUE(leg->answer_applied);
  }
}

TEST_F(outgoing_invite, browser_leg_asks_the_ring_tone_for_the_webrtc_agent) {
  ring_tone_table t;
  t["inside"] = {{"^Brixa-WebRTC$", 2, "Auto"}, {"", 0, "<x>"}};
  ring_tone_table_replace(t);
  leg->ring_tone = str("inside");
  leg->callee_user_agent = str("Brixa-WebRTC");
  leg->send_invite();
  leg->is_webrtc = true;
  leg->callee_user_agent = str("Yealink");
  leg->send_invite();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(header_lines(requests[0])[5], "Answer-Mode: Auto");
  EXPECT_EQ(header_lines(requests[1])[5], "Answer-Mode: Auto");
}

TEST_F(outgoing_invite, ring_timer_and_trunk_headers_only_with_the_first_invite) {
  trunk& tr = add_trunk("7");
  tr.ignore_18x_sdp = true;
  leg->trunk_id = str("7");
  leg->history_info = {str("<sip:1@x>")};
  for (const char* value : {"", "0", "x"}) {
    SCOPED_TRACE(value);
    set_server_setting(reg_max_ring_duration, str(value));
    leg->answer_applied = false;
    leg->send_invite();
    EXPECT_FALSE(leg->ring_timer.is_armed());
  }
  set_server_setting(reg_max_ring_duration, str("30"));
  requests.clear();
  leg->answer_applied = false;
  leg->send_invite();
  EXPECT_TRUE(leg->ring_timer.is_armed());
  EXPECT_EQ(leg->ring_timer.seconds_left(), 30);
  leg->ring_timer.clear();
  leg->send_invite();  // a second INVITE to the same target
  EXPECT_FALSE(leg->ring_timer.is_armed());
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].history_info.size(), 1u);
  EXPECT_EQ(header_lines(requests[0]).back(), "P-Early-Media: supported");
  EXPECT_TRUE(requests[1].history_info.empty());
  EXPECT_NE(header_lines(requests[1]).back(), "P-Early-Media: supported");
}

TEST_F(outgoing_invite, ring_timeout_hangs_up_the_leg_of_its_port) {
  leg->invite_outstanding = true;
  // The CANCEL follows the route of the INVITE it cancels.
  leg->dialog_records[str()].targets = {name_addr(str("<sip:40@192.0.2.7:5062>"))};
  ring_timeout(-1);
  ring_timeout(1024);
  EXPECT_FALSE(leg->hangup_sent);
  EXPECT_TRUE(requests.empty());
  ring_timeout(slot);
  // The INVITE still rings: the leg cancels it.
  EXPECT_TRUE(leg->hangup_sent);
  EXPECT_EQ(s(leg->end_reason), "timeout");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(s(requests[0].method), "CANCEL");
}

}  // namespace
