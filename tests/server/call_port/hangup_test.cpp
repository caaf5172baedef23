// Hang-up of a call leg on a double of the leg: the message by state, the
// media side stopped, the forced clean-up on the second request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/name_addr.h"
#include "server/call_port/hangup.h"
#include "server/sip/sdp.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

namespace hangup_test {

std::string s(const str& v) { return std::string(v.data(), static_cast<size_t>(v.length())); }

const char* const description = "v=0\r\no=- 1 1 IN IP4 192.0.2.2\r\ns=-\r\nc=IN IP4 192.0.2.2\r\nt=0 0\r\n"
                                "m=audio 4000 RTP/AVP 0\r\na=sendonly\r\n";

struct leg_double {
  int32_t port_index = 7;
  int32_t domain_id = 0;
  bool hangup_sent = false;
  str end_reason;
  str disconnect_reason_code;
  uint64_t connect_time = 0;
  bool incoming = false;
  bool invite_outstanding = false;
  int32_t state_code = 486;
  str answer_reason = str("Busy Here");
  name_addr remote_party = name_addr(str("<sip:42@example.com>;tag=far1"));
  bool sending = true;
  bool media_watch = true;
  sdp local_sdp = sdp(str(description));
  std::vector<std::string> actions;

  void send_bye(const str& tag) { actions.push_back("BYE " + s(tag)); }
  void send_invite_response(int32_t code, const str& reason) {
    actions.push_back(std::to_string(code) + " " + s(reason));
  }
  void send_cancel() { actions.push_back("CANCEL"); }
  void set_rtp_timeout(int32_t seconds) { actions.push_back("RTP timeout " + std::to_string(seconds)); }
  void send_rtcp_bye(const str& reason) { actions.push_back("RTCP BYE " + s(reason)); }
};

void arm_force_cleanup(leg_double& leg, int32_t seconds) {
  leg.actions.push_back("cleanup in " + std::to_string(seconds));
}

TEST(hangup, message_by_state_then_media_stopped) {
  struct row {
    const char* name;
    bool connected, incoming, cancellable;
    const char* message;  // empty: none
  } rows[] = {
      {"connected outgoing", true, false, true, "BYE far1"},
      {"connected incoming", true, true, false, "BYE far1"},
      {"unanswered incoming", false, true, false, "486 Busy Here"},
      {"outgoing under way", false, false, true, "CANCEL"},
      {"outgoing not cancellable", false, false, false, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    log_capture log;
    log_levels levels({log_cat_media}, 9);
    leg_double leg;
    leg.connect_time = r.connected ? 5 : 0;
    leg.incoming = r.incoming;
    leg.invite_outstanding = r.cancellable;
    hang_up(leg, str("timeout"));
    std::vector<std::string> expected;
    if (*r.message) expected.push_back(r.message);
    expected.push_back("RTCP BYE Disconnect Call");
    expected.push_back("RTP timeout 8");
    EXPECT_EQ(leg.actions, expected);
    EXPECT_TRUE(leg.hangup_sent);
    EXPECT_EQ(s(leg.end_reason), "timeout");
    EXPECT_EQ(s(leg.disconnect_reason_code), "OR");
    EXPECT_FALSE(leg.sending);
    EXPECT_FALSE(leg.media_watch);
    EXPECT_EQ(s(leg.local_sdp.get_audio_direction()), "sendrecv");
    EXPECT_TRUE(has_line(log, log_cat_media, 8, "Port 7: Send hangup with reason timeout"));
    EXPECT_EQ(has_line(log, log_cat_media, 1, "Port 7: Could not cancel the call"), !*r.message);
  }
}

TEST(hangup, second_call_arms_the_cleanup_later_ones_only_log) {
  log_capture log;
  log_levels levels({log_cat_media}, 9);
  leg_double leg;
  leg.connect_time = 5;
  for (int i = 0; i < 3; i++) hang_up(leg, str("bye"));
  EXPECT_EQ(leg.actions, (std::vector<std::string>{"BYE far1", "RTCP BYE Disconnect Call", "RTP timeout 8",
                                                   "cleanup in 30"}));
  EXPECT_EQ(s(leg.end_reason), "forced_cleanup");
  int hangup_lines = 0, cleanup_lines = 0, already_lines = 0;
  for (const log_entry& e : log.entries()) {
    std::string text = s(e.text);
    hangup_lines += text == "Port 7: Send hangup with reason bye";
    cleanup_lines += text == "Port 7: 30 seconds callback set for force cleanup";
    already_lines += text == "Port 7: Port was already in state forced_cleanup";
  }
  EXPECT_EQ(hangup_lines, 1);
  EXPECT_EQ(cleanup_lines, 1);
  EXPECT_EQ(already_lines, 1);
}

}  // namespace hangup_test
