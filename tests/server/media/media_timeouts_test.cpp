// The watchdogs of a leg: RTP time-out with its audit, maximum duration and
// the overload hang-up.
#include "tests/server/call_port/port_fixture.h"

#include "foundation/clock.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_timeouts.h"
#include "server/transport/send_path.h"

namespace {

std::vector<std::string> leg_actions;

class media_timeouts : public port_fixture {
 protected:
  void SetUp() override {
    port_fixture::SetUp();
    leg_actions.clear();
    call_port_action_observer = [](int32_t, const str& action) {
      leg_actions.push_back(std::string(action.bytes(), static_cast<size_t>(action.length())));
    };
    saved_send_ = send_packet_observer;
    send_packet_observer = [](const sip_message& m) {
      if (m.is_request) leg_actions.push_back("request " + std::string(m.method.bytes(), m.method.length()));
    };
  }
  void TearDown() override {
    call_port_action_observer = nullptr;
    send_packet_observer = saved_send_;
    port_fixture::TearDown();
  }
  // An answered leg that has sent RTP, with a 30-second time-out.
  call_port& answered_leg(const char* call_id) {
    call_port& leg = new_leg(call_id);
    leg.connect_time = now_ns();
    leg.tx_packets = 50;
    leg.set_rtp_timeout(30);
    leg.dialog_records[str()].targets = {name_addr(str("<sip:peer@192.0.2.9>"))};
    return leg;
  }
  decltype(send_packet_observer) saved_send_ = nullptr;
  static int64_t seconds_left(call_port& leg) { return leg.rtp_timeout_timer.seconds_left(); }
};

TEST_F(media_timeouts, RecentMediaReArmsForTheRest) {
  call_port& leg = answered_leg("alive@h");
  leg.last_media_time = now_ns() - 20000000000ull;  // 20 s ago
  rtp_hangup(leg.port_index);
  EXPECT_FALSE(leg.hangup_sent);
  EXPECT_NEAR(seconds_left(leg), 10, 1);
  EXPECT_TRUE(log.has("Port " + std::to_string(leg.port_index) + ": Media activity audit"));
  // Pass-through traffic is the second source of life.
  leg.last_media_time = now_ns() - 40000000000ull;
  leg.last_passthrough_time = now_ns() - 5000000000ull;
  rtp_hangup(leg.port_index);
  EXPECT_FALSE(leg.hangup_sent);
  EXPECT_NEAR(seconds_left(leg), 25, 1);
}

TEST_F(media_timeouts, SilentLegsEndByTheirCase) {
  struct Case {
    const char* name;
    bool answered;
    int32_t sent;
    bool tone;
    bool fax_done;
    const char* end_reason;  // nullptr: no hang-up
    const char* reason_header;
  } cases[] = {
      {"unanswered is left alone", false, 0, false, false, nullptr, ""},
      {"never sent: no media", true, 0, false, false, "oneway", "Preemption;cause=3;text=\"No Media\""},
      {"hang-up tone", false, 5, true, false, "busy", "Preemption;cause=3;text=\"Busy Tone\""},
      {"finished fax", true, 5, false, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    call_port& leg = new_leg("silent@h");
    leg.connect_time = c.answered ? now_ns() : 0;
    leg.tx_packets = c.sent;
    leg.tone_detector.done = c.tone;
    if (c.fax_done) {
      leg.t38.running = true;
      leg.t38.pages = {str("p1")};
      leg.t38.page_index = 1;
    }
    rtp_hangup(leg.port_index);
    EXPECT_EQ(leg.hangup_sent, c.end_reason != nullptr);
    if (c.end_reason) {
      EXPECT_EQ(text(leg.end_reason), c.end_reason);
    }
    EXPECT_EQ(text(leg.reason_header), c.reason_header);
    EXPECT_FALSE(leg.sending);
    call_port::erase_call_port(leg.port_index);
  }
}

TEST_F(media_timeouts, AuditOnceThenWait) {
  call_port& leg = answered_leg("audit@h");
  leg.local_sdp.session_version = str("99");
  rtp_hangup(leg.port_index);
  EXPECT_TRUE(leg.audit_pending);
  EXPECT_EQ(text(leg.local_sdp.session_version), "100");
  EXPECT_EQ(leg_actions, std::vector<std::string>{"request INFO"});
  EXPECT_NEAR(seconds_left(leg), 30, 1);
  rtp_hangup(leg.port_index);  // the audit's answer decides
  EXPECT_EQ(leg_actions.size(), 1u);
  EXPECT_FALSE(leg.hangup_sent);
}

TEST_F(media_timeouts, ToneFreezesTheTimeout) {
  call_port& leg = answered_leg("tone@h");
  leg.tone_detector.done = true;
  leg.set_rtp_timeout(300);
  EXPECT_EQ(leg.rtp_timeout, 30);
  EXPECT_NEAR(seconds_left(leg), 30, 1);
}

TEST_F(media_timeouts, ForcedCleanupErasesAndReports) {
  call_port& leg = answered_leg("forced@h");
  const int32_t index = leg.port_index;
  leg.end_reason = str("forced_cleanup");
  posted_up.clear();
  rtp_hangup(index);
  EXPECT_TRUE(leg.is_free());
  ASSERT_FALSE(posted_up.empty());
  EXPECT_EQ(up_kinds().front(), 18);
  EXPECT_EQ(up_kinds().back(), 16);
  EXPECT_TRUE(log.has("Port " + std::to_string(index) + ": Port was erased forcefully"));
}

TEST_F(media_timeouts, MaximumDuration) {
  call_port& leg = new_leg("long@h");
  set_max_duration(leg, 0);
  set_max_duration(leg, -5);
  EXPECT_FALSE(leg.abs_timer.is_armed());
  set_max_duration(leg, 3600);
  EXPECT_NEAR(leg.abs_timer.seconds_left(), 3600, 1);
  EXPECT_EQ(text(leg.abs_reason), "Maximum call duration");
  set_max_duration(leg, 0);
  EXPECT_TRUE(leg.abs_timer.is_armed()) << "0 leaves a running maximum alone";
  abs_hangup(leg.port_index);
  EXPECT_EQ(leg.state_code, 580);
  EXPECT_EQ(text(leg.end_reason), "duration");
  EXPECT_EQ(text(leg.reason_header), "Preemption;cause=3;text=\"Maximum Call Duration\"");
  EXPECT_TRUE(log.has("Port " + std::to_string(leg.port_index) + ": Maximum call duration on long@h"));
}

TEST_F(media_timeouts, OutOfRangePortsAreOnlyLogged) {
  rtp_hangup(1024);
  abs_hangup(-1);
  call_port dummy;
  dummy.resource_hangup(2000, 90, 80, 3);
  EXPECT_TRUE(log.has("Port 1024: Call for RTP timeout not found"));
  EXPECT_TRUE(log.has("Maximum call duration: Call -1 not found"));
  EXPECT_TRUE(log.has("Resouce Exhaustion: Call 2000 not found"));
}

TEST_F(media_timeouts, SessionVersionCarries) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"0", "1"}, {"99", "100"}, {"1299", "1300"}, {"", "1"}, {"4294967295", "4294967296"}};
  for (const auto& c : cases) EXPECT_EQ(text(increment_session_version(str(c.in))), c.out) << c.in;
}

}  // namespace
