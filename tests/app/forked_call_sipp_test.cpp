// A call to an extension with two registrations, end to end with both
// halves of the program for real: sipp as extension 100 calls 101, whose
// two phones are two sipp UAS on ports of their own. Both phones ring; the
// first to answer is connected and the other is cancelled; a busy phone
// leaves the other ringing, and only when both are busy does the caller
// hear busy. Every phone that ends with a failure checks that the ACK it
// gets belongs to its INVITE's transaction (same branch, same
// Request-URI). The test drives the threads (socket, bus queues, timers)
// and owns the rows of the domain, the accounts and the registrations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/mutex.h"
#include "tests/app/call_sipp_world.h"
#include "tests/support/both_halves.h"
#include "tests/support/call_ports.h"
#include "tests/support/sipp_peer.h"

namespace {

constexpr const char* domain_name = "pbx.test";
constexpr const char* caller_password = "Pw-100-secret";

const std::string pcmu_sdp = R"(v=0
o=sipp 1 1 IN IP[local_ip_type] [local_ip]
s=-
c=IN IP[media_ip_type] [media_ip]
t=0 0
m=audio [media_port] RTP/AVP 0
a=rtpmap:0 PCMU/8000
)";

// What one phone of 101 does with its INVITE.
enum class phone { answers, cancelled, busy };
// How the caller's call ends: connected (the caller hangs up) or busy.
enum class caller_end { connected, busy };

// The caller: challenged once, then hears the ringing (as often as the
// phones ring) until the final answer.
std::string caller_scenario(caller_end end) {
  auto ack = [](const char* cseq, bool own_via) {
    return std::string(R"(  <send>
    <![CDATA[
ACK sip:101@pbx.test SIP/2.0
)") + (own_via ? "Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]\n" : "[last_Via:]\n") +
           R"(From: <sip:100@pbx.test>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: )" + cseq + R"( ACK
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
)";
  };
  std::string s = call_sipp::caller_challenged_invite("forked call: caller", pcmu_sdp) + R"(
  <label id="ringing"/>
  <recv response="100" optional="true" next="ringing"/>
  <recv response="180" optional="true" next="ringing"/>
  <recv response="183" optional="true" next="ringing"/>
)";
  if (end == caller_end::busy) return s + "  <recv response=\"486\"/>\n" + ack("2", false) + "</scenario>\n";
  return s + R"(  <recv response="200"/>
)" + ack("2", true) + R"(  <pause milliseconds="300"/>
  <send retrans="4000">
    <![CDATA[
BYE sip:101@pbx.test SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:100@pbx.test>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: 3 BYE
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
  <recv response="200"/>
</scenario>
)";
}

// A response of the phone to the INVITE it got (the CANCEL, if any, came
// in the INVITE's transaction and carries its Via).
std::string phone_response(const char* status) {
  return std::string(R"(  <send>
    <![CDATA[
SIP/2.0 )") + status + R"(
[last_Via:]
[last_From:]
[last_To:];tag=[pid]sipp[call_number]
[last_Call-ID:]
CSeq: [$invite_cseq] INVITE
Contact: <sip:101@[local_ip]:[local_port];transport=[transport]>
Content-Length: 0

    ]]>
  </send>
)";
}

// The ACK of a failure answer is part of the INVITE's transaction (RFC 3261
// 17.1.1.3): it must carry the INVITE's branch and Request-URI.
const std::string failure_ack = R"sipp(  <recv request="ACK">
    <action>
      <ereg regexp="^ACK ([^ ]+)" search_in="msg" check_it="true" assign_to="ack_line,ack_uri"/>
      <ereg regexp="branch=([^;, ]+)" search_in="hdr" header="Via:" check_it="true" assign_to="ack_via,ack_branch"/>
      <strcmp assign_to="same_branch" variable="invite_branch" variable2="ack_branch" check_it="true"/>
      <strcmp assign_to="same_uri" variable="invite_uri" variable2="ack_uri" check_it="true"/>
    </action>
  </recv>
  <Reference variables="ack_line,ack_via,same_branch,same_uri"/>
)sipp";

// ring_ms: how long the phone rings before it answers or is busy.
std::string phone_scenario(phone what, int ring_ms) {
  std::string s = R"sipp(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="forked call: phone of 101">
  <recv request="INVITE">
    <action>
      <ereg regexp="sip:100@pbx\.test" search_in="hdr" header="From:" check_it="true" assign_to="caller"/>
      <ereg regexp="^INVITE ([^ ]+)" search_in="msg" check_it="true" assign_to="invite_line,invite_uri"/>
      <ereg regexp="branch=([^;, ]+)" search_in="hdr" header="Via:" check_it="true" assign_to="invite_via,invite_branch"/>
      <ereg regexp="([0-9]+)" search_in="hdr" header="CSeq:" check_it="true" assign_to="cseq_text,invite_cseq"/>
    </action>
  </recv>
  <Reference variables="caller,invite_line,invite_via,cseq_text"/>
)sipp" + phone_response("180 Ringing");
  if (what == phone::cancelled) {
    // The phone is told why: it shows no missed call.
    return s + R"sipp(  <recv request="CANCEL">
    <action>
      <ereg regexp="cause=200;text=\"Call completed elsewhere\"" search_in="hdr" header="Reason:" check_it="true"
            assign_to="elsewhere"/>
    </action>
  </recv>
  <Reference variables="elsewhere"/>
)sipp" + sipp_peer::ok_to_last_request +
           phone_response("487 Request Terminated") + failure_ack + "</scenario>\n";
  }
  s += "  <pause milliseconds=\"" + std::to_string(ring_ms) + "\"/>\n";
  if (what == phone::busy) return s + phone_response("486 Busy Here") + failure_ack + "</scenario>\n";
  return s + R"(  <Reference variables="invite_uri,invite_branch"/>
  <send>
    <![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:];tag=[pid]sipp[call_number]
[last_Call-ID:]
[last_CSeq:]
Contact: <sip:101@[local_ip]:[local_port];transport=[transport]>
Content-Type: application/sdp
Content-Length: [len]

)" + pcmu_sdp + R"(    ]]>
  </send>
  <recv request="ACK"/>
  <recv request="BYE"/>
)" + sipp_peer::ok_to_last_request +
         "</scenario>\n";
}

struct forked_call_case {
  const char* name;
  phone first;
  int first_ring_ms;
  phone second;
  int second_ring_ms;
  caller_end caller;
};

void PrintTo(const forked_call_case& c, std::ostream* os) { *os << c.name; }

class ForkedCallSipp : public ::testing::TestWithParam<forked_call_case> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(world.set_up("forked_call_", domain_name, true));
    world.extension("100", caller_password);
    callee = world.extension("101", "Pw-101-secret");
  }
  void TearDown() override { world.tear_down(); }

  call_sipp::world world;
  int32_t callee = 0;
};

TEST_P(ForkedCallSipp, EveryRegistrationRings) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  const forked_call_case& c = GetParam();
  both_halves::media_thread media;

  // Every port of the three sipp is chosen before any of them binds, and
  // none twice: a media port takes four (audio and video, RTP and RTCP).
  std::vector<int> used;
  auto take = [&used](bool media) {
    const int width = media ? 4 : 1;
    for (;;) {
      const int port = media ? sipp_peer::free_port(SOCK_DGRAM, true) : sipp_peer::free_port();
      bool clash = port == 0;
      for (int u : used) clash = clash || (u >= port && u < port + width);
      if (clash) continue;
      for (int i = 0; i < width; ++i) used.push_back(port + i);
      return std::to_string(port);
    }
  };
  const std::string first_port = take(false), second_port = take(false), caller_port = take(false);
  const std::string first_media = take(true), second_media = take(true), caller_media = take(true);
  world.register_phone(callee, "101", std::stoi(first_port), "reg-101-1@127.0.0.1");
  world.register_phone(callee, "101", std::stoi(second_port), "reg-101-2@127.0.0.1");

  sipp_peer::sipp_run first("forked_call_phone1");
  sipp_peer::sipp_run second("forked_call_phone2");
  ASSERT_TRUE(first.start(phone_scenario(c.first, c.first_ring_ms),
                          {"-p", first_port, "-mp", first_media, "-m", "1"}, 20));
  ASSERT_TRUE(second.start(phone_scenario(c.second, c.second_ring_ms),
                           {"-p", second_port, "-mp", second_media, "-m", "1"}, 20));
  ASSERT_TRUE(sipp_peer::wait_bound(std::stoi(first_port), 5000));
  ASSERT_TRUE(sipp_peer::wait_bound(std::stoi(second_port), 5000));
  sipp_peer::sipp_run caller_sipp("forked_call_caller");
  ASSERT_TRUE(caller_sipp.start(caller_scenario(c.caller),
                                {"127.0.0.1:" + std::to_string(world.udp_port), "-p", caller_port, "-mp",
                                 caller_media, "-au", "100", "-ap", caller_password, "-m", "1"},
                                20));
  while (caller_sipp.running() || first.running() || second.running()) world.pass(20);
  // What the last messages left to the threads: the hang-ups reported up.
  for (int i = 0; i < 10; ++i) world.pass(10);
  media.stop();

  EXPECT_TRUE(caller_sipp.passed()) << "caller\n" << caller_sipp.report();
  EXPECT_TRUE(first.passed()) << "first phone\n" << first.report();
  EXPECT_TRUE(second.passed()) << "second phone\n" << second.report();
  ctrl_run_mutex.lock("ForkedCallSipp", 9);
  EXPECT_EQ(legs.size(), 0) << "leg rows left";
  EXPECT_EQ(cobjs.size(), 0) << "call objects left";
  EXPECT_EQ(cdr.size(), 1) << "one call record";
  ctrl_run_mutex.unlock("ForkedCallSipp", 10);
  EXPECT_TRUE(every_call_port_free());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ForkedCallSipp,
    ::testing::Values(
        forked_call_case{"FirstPhoneAnswersSecondIsCancelled", phone::answers, 300, phone::cancelled, 0,
                         caller_end::connected},
        forked_call_case{"SecondPhoneAnswersFirstIsCancelled", phone::cancelled, 0, phone::answers, 300,
                         caller_end::connected},
        forked_call_case{"OneBusyTheOtherRingsOnAndAnswers", phone::busy, 200, phone::answers, 1500,
                         caller_end::connected},
        forked_call_case{"BothBusyTheCallerHearsBusy", phone::busy, 200, phone::busy, 800, caller_end::busy}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
