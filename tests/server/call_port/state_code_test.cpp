// The transitions of a leg's state code, on a double of the leg that
// records what each transition asks of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/call_port/state_code.h"
#include "server/sip/sdp.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

namespace state_code_test {

struct held_request {
  std::string name;
};

struct leg_double {
  int32_t port_index = 7;
  int32_t domain_id = 0;
  int32_t state_code = 0;
  str answer_reason;
  bool cancel_elsewhere = false;
  bool incoming = false;
  std::vector<held_request> held_requests;
  std::vector<int32_t> available_codecs;
  bool codecs_on_build = true;  // what building the codec list finds
  sdp remote_sdp = sdp(str(""));
  uint64_t invite_time = 0;
  str progress_state;
  std::vector<std::string> actions;

  void update_available_codecs() {
    actions.push_back("codecs");
    if (codecs_on_build) available_codecs = {0};
  }
  void write_media_attributes() { actions.push_back("rtpmap"); }
  void send_invite() { actions.push_back("invite"); }
  void prepare_answer_codecs() {
    actions.push_back("prepare");
    if (available_codecs.empty() && codecs_on_build) available_codecs = {0};
  }
  void connect() { actions.push_back("connect"); }
  void send_hangup(const str& reason) { actions.push_back("hangup " + std::string(reason.data(), reason.length())); }
};

void process_port_request(leg_double& leg, held_request& request, bool replay) {
  leg.actions.push_back("replay " + request.name + (replay ? "" : " (not replay)"));
}

const char* const offer = "v=0\r\no=- 1 1 IN IP4 192.0.2.2\r\ns=-\r\nc=IN IP4 192.0.2.2\r\nt=0 0\r\n"
                          "m=audio 4000 RTP/AVP 0\r\n";

TEST(state_code, transitions) {
  struct row {
    const char* name;
    bool incoming;
    bool codecs;        // building the codec list finds a common codec
    bool remote_offer;  // the remote description has media
    int32_t before;
    int32_t code;
    int32_t stored;
    std::vector<std::string> actions;
  } rows[] = {
      {"outgoing start", false, true, true, 0, 100, 100, {"codecs", "rtpmap", "invite"}},
      // The INVITE is out already: a later provisional code sends no second one.
      {"outgoing ringing", false, true, true, 100, 180, 180, {}},
      {"incoming ring", true, true, true, 0, 180, 180, {"prepare"}},
      {"incoming ring without offer", true, false, false, 0, 180, 180, {"prepare"}},
      {"incoming ring without common codec", true, false, true, 0, 183, 415, {"prepare", "hangup bye"}},
      {"incoming connect", true, true, true, 180, 200, 200, {"connect"}},
      {"incoming connect, offer without common codec", true, false, true, 180, 200, 415, {"hangup bye"}},
      // An INVITE without offer answered at once: connecting builds the codecs.
      {"incoming connect without offer", true, false, false, 0, 200, 200, {"connect"}},
      {"outgoing 200", false, true, true, 180, 200, 200, {}},
      {"end before answer", true, true, true, 180, 486, 486, {"hangup bye"}},
      {"end after connect", true, true, true, 200, 503, 503, {"hangup bye"}},
      {"fork lost", false, true, true, 180, 1487, 487, {"hangup bye"}},
      {"final does not go back", true, true, true, 200, 180, 200, {}},
      {"ended stays ended", true, true, true, 486, 200, 486, {}},
      {"ended ignores a later end", true, true, true, 486, 487, 486, {}},
      {"same code again", false, true, true, 100, 100, 100, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    leg_double leg;
    leg.incoming = r.incoming;
    leg.codecs_on_build = r.codecs;
    leg.state_code = r.before;
    if (r.remote_offer) leg.remote_sdp = sdp(str(offer));
    // An incoming leg that found a codec before keeps it when connected.
    if (r.incoming && r.codecs && r.before > 0) leg.available_codecs = {0};
    apply_state_code(leg, r.code, str("R"));
    EXPECT_EQ(leg.state_code, r.stored);
    EXPECT_EQ(leg.actions, r.actions);
    EXPECT_EQ(leg.cancel_elsewhere, r.code > 1000);
    if (r.stored == 415) EXPECT_EQ(std::string(leg.answer_reason.data(), leg.answer_reason.length()), "Unsupported Media Type");
  }
}

TEST(state_code, outgoing_start_marks_the_invite_time) {
  leg_double leg;
  apply_state_code(leg, 100, str("Trying"));
  EXPECT_NE(leg.invite_time, 0u);
  EXPECT_EQ(std::string(leg.progress_state.data(), leg.progress_state.length()), "NR");
}

TEST(state_code, held_requests_are_replayed_on_every_accepted_code) {
  leg_double leg;
  leg.incoming = true;
  leg.held_requests = {{"INFO"}, {"UPDATE"}};
  apply_state_code(leg, 180, str("Ringing"));
  EXPECT_EQ(leg.actions, (std::vector<std::string>{"replay INFO", "replay UPDATE", "prepare"}));
  EXPECT_TRUE(leg.held_requests.empty());
  leg.actions.clear();
  leg.held_requests = {{"BYE"}};
  apply_state_code(leg, 180, str("Ringing"));  // same code: replay, nothing else
  EXPECT_EQ(leg.actions, std::vector<std::string>{"replay BYE"});
  leg.actions.clear();
  leg.state_code = 486;
  leg.held_requests = {{"ACK"}};
  apply_state_code(leg, 200, str("Ok"));  // refused: nothing replayed
  EXPECT_TRUE(leg.actions.empty());
  EXPECT_EQ(leg.held_requests.size(), 1u);
}

TEST(state_code, log_line_shows_the_code_as_given) {
  log_capture log;
  log_levels levels({log_cat_media}, 9);
  leg_double leg;
  leg.state_code = 180;
  apply_state_code(leg, 1487, str("Request Terminated"));
  EXPECT_TRUE(has_line(log, log_cat_media, 8, "Port 7: state code from 180 to 1487"));
  log.reset();
  apply_state_code(leg, 200, str("Ok"));
  EXPECT_EQ(log.count(), 0u);
}

}  // namespace state_code_test
