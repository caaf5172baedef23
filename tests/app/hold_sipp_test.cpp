// Hold and resume end to end: extension 100 (a sipp UAC) calls extension
// 101 (a sipp UAS), then puts the call on hold with a re-INVITE whose SDP
// says a=sendonly, and resumes it with a=sendrecv. The control side sees
// the direction through the server's report: while on hold the callee's leg
// is "onhold" and names its music-on-hold row, the caller's is "holding";
// after the resume both are "connected" and the music row is gone. Both
// re-INVITEs are answered 200 and the call ends normally.
//
// The server half runs in-process with the program's own up handlers.
#include <gtest/gtest.h>

#include <string>

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/mutex.h"
#include "foundation/run_mutexes.h"
#include "tests/app/call_sipp_world.h"
#include "tests/support/both_halves.h"
#include "tests/support/call_ports.h"
#include "tests/support/payload_fields.h"
#include "tests/support/sipp_peer.h"

namespace {

constexpr const char* domain_name = "pbx.test";
constexpr const char* caller_password = "Pw-100-secret";

std::string sdp(const char* direction) {
  return std::string(R"(v=0
o=sipp 1 1 IN IP[local_ip_type] [local_ip]
s=-
c=IN IP[media_ip_type] [media_ip]
t=0 0
m=audio [media_port] RTP/AVP 0
a=rtpmap:0 PCMU/8000
a=)") + direction + "\n";
}

std::string in_dialog(const char* method, int cseq, const std::string& body) {
  std::string head = std::string(method) + R"( sip:101@pbx.test SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:100@pbx.test>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: )" + std::to_string(cseq) + " " + method + R"(
Contact: <sip:100@[local_ip]:[local_port];transport=[transport]>
Max-Forwards: 70
)";
  if (body.empty()) return head + "Content-Length: 0\n\n";
  return head + "Content-Type: application/sdp\nContent-Length: [len]\n\n" + body;
}

std::string send(const std::string& message, bool retrans) {
  return std::string("  <send") + (retrans ? " retrans=\"4000\"" : "") + ">\n    <![CDATA[\n" + message +
         "    ]]>\n  </send>\n";
}

std::string caller_scenario() {
  return call_sipp::caller_challenged_invite("hold: caller", sdp("sendrecv")) +
         "  <recv response=\"100\" optional=\"true\"/>\n  <recv response=\"180\"/>\n  <recv response=\"200\"/>\n" +
         send(in_dialog("ACK", 2, ""), false) + "  <pause milliseconds=\"500\"/>\n" +
         send(in_dialog("INVITE", 3, sdp("sendonly")), true) +
         "  <recv response=\"100\" optional=\"true\"/>\n  <recv response=\"200\"/>\n" +
         send(in_dialog("ACK", 3, ""), false) + "  <pause milliseconds=\"1500\"/>\n" +
         send(in_dialog("INVITE", 4, sdp("sendrecv")), true) +
         "  <recv response=\"100\" optional=\"true\"/>\n  <recv response=\"200\"/>\n" +
         send(in_dialog("ACK", 4, ""), false) + "  <pause milliseconds=\"1000\"/>\n" +
         send(in_dialog("BYE", 5, ""), true) + "  <recv response=\"200\"/>\n</scenario>\n";
}

std::string callee_scenario() {
  const std::string answer_head = R"([last_Via:]
[last_From:]
[last_To:];tag=[pid]sipp[call_number]
[last_Call-ID:]
[last_CSeq:]
Contact: <sip:101@[local_ip]:[local_port];transport=[transport]>
)";
  return R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="hold: callee">
  <recv request="INVITE"/>
)" + send("SIP/2.0 180 Ringing\n" + answer_head + "Content-Length: 0\n\n", false) +
         send("SIP/2.0 200 OK\n" + answer_head + "Content-Type: application/sdp\nContent-Length: [len]\n\n" +
                  sdp("sendrecv"),
              false) +
         "  <recv request=\"ACK\"/>\n  <recv request=\"BYE\"/>\n" + sipp_peer::ok_to_last_request + "</scenario>\n";
}

class HoldSipp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(world.set_up("hold_call_", domain_name, true));
    caller = world.extension("100", caller_password);
    callee = world.extension("101", "Pw-101-secret");
  }
  void TearDown() override { world.tear_down(); }

  // "<caller leg state>/<callee leg state>/<callee moh>" of the one call.
  std::string leg_states() {
    std::string out;
    ctrl_run_mutex.lock("HoldSipp", 1);
    int32_t in = 0, out_leg = 0;
    for (int32_t l : legs.all_rows())
      (legs.get(l, col_legs_inbound).equals_cstring("true") ? in : out_leg) = l;
    if (in != 0 && out_leg != 0)
      out = raw_text(legs.get(in, col_legs_state)) + "/" + raw_text(legs.get(out_leg, col_legs_state)) + "/" +
            (legs.get(out_leg, col_legs_moh).empty() ? "" : "moh");
    ctrl_run_mutex.unlock("HoldSipp", 2);
    return out;
  }

  call_sipp::world world;
  int32_t caller = 0, callee = 0;
};

TEST_F(HoldSipp, SendonlyHoldsTheOtherPartyAndSendrecvResumes) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  both_halves::media_thread media;
  sipp_peer::sipp_run callee_sipp("hold_callee");
  const int callee_port = sipp_peer::free_port();
  world.register_phone(callee, "101", callee_port, "reg-101@127.0.0.1");
  ASSERT_TRUE(callee_sipp.start(callee_scenario(),
                                {"-p", std::to_string(callee_port), "-mp",
                                 std::to_string(sipp_peer::free_port(SOCK_DGRAM, true)), "-m", "1"},
                                30));
  ASSERT_TRUE(sipp_peer::wait_bound(callee_port, 5000));
  sipp_peer::sipp_run caller_sipp("hold_caller");
  ASSERT_TRUE(caller_sipp.start(caller_scenario(),
                                {"127.0.0.1:" + std::to_string(world.udp_port), "-p",
                                 std::to_string(sipp_peer::free_port()), "-mp",
                                 std::to_string(sipp_peer::free_port(SOCK_DGRAM, true)), "-au", "100", "-ap",
                                 caller_password, "-m", "1"},
                                30));
  bool held = false, resumed = false;
  std::string seen_states;
  while (caller_sipp.running() || callee_sipp.running()) {
    world.pass(20);
    const std::string states = leg_states();
    if (seen_states.size() < states.size() || seen_states.find(states) == std::string::npos) seen_states += states + " ";
    if (states == "holding/onhold/moh") held = true;
    if (held && states == "connected/connected/") resumed = true;
  }
  for (int i = 0; i < 10; ++i) world.pass(10);
  media.stop();
  EXPECT_TRUE(caller_sipp.passed()) << "caller\n" << caller_sipp.report();
  EXPECT_TRUE(callee_sipp.passed()) << "callee\n" << callee_sipp.report();
  EXPECT_TRUE(held) << "the callee's leg never went on hold with music: " << seen_states;
  EXPECT_TRUE(resumed) << "the call never came back from hold";
  EXPECT_TRUE(every_call_port_free());
}

}  // namespace
