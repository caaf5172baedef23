// The first call end to end, both halves of the program for real: sipp as
// extension 100 calls extension 101, whose registration is a second sipp.
// The server half takes the INVITE on a UDP socket of the listeners, the
// program's own up handlers decide the authentication, route the call,
// ring the registration, follow the callee's responses and end the call;
// the test only drives the threads (socket, bus queues, timers) and owns
// the rows of the domain, the accounts and the registration.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/hooks.h"
#include "bus/setting_numbers.h"
#include "bus/soap_queues.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/mutex.h"
#include "foundation/timer.h"
#include "pbx/call_hangup.h"
#include "pbx/cobj_timeouts.h"
#include "pbx/sip_transmit/sip_intake.h"
#include "server/call_port/port_table.h"
#include "server/codecs/codec_registry.h"
#include "server/core/media_loop.h"
#include "tests/app/call_sipp_world.h"
#include "tests/app/control_test_util.h"
#include "tests/support/lo_capture.h"
#include "tests/support/both_halves.h"
#include "tests/support/call_ports.h"
#include "tests/support/sipp_peer.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace control_test;

constexpr const char* domain_name = "pbx.test";
constexpr const char* caller_password = "Pw-100-secret";

// The SDP of a party offering or answering one G.711 codec.
std::string sdp(const char* payload, const char* name) {
  return std::string(R"(v=0
o=sipp 1 1 IN IP[local_ip_type] [local_ip]
s=-
c=IN IP[media_ip_type] [media_ip]
t=0 0
m=audio [media_port] RTP/AVP )") +
         payload + "\na=rtpmap:" + payload + " " + name + "/8000\n";
}

// How the caller's call goes on after the challenge.
enum class caller_end { bye, wait_bye, busy, cancel };
// What the callee does with the INVITE.
enum class callee_end { wait_bye, bye, busy, cancelled };

std::string caller_scenario(caller_end end, const char* payload, const char* codec, bool play, bool ring180) {
  std::string s = call_sipp::caller_challenged_invite("first call: caller", sdp(payload, codec)) +
                  "  <recv response=\"100\" optional=\"true\"/>\n";
  const std::string ack2 = R"(  <send>
    <![CDATA[
ACK sip:101@pbx.test SIP/2.0
[last_Via:]
From: <sip:100@pbx.test>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: 2 ACK
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
)";
  if (end == caller_end::busy) {
    s += R"(  <recv response="180" optional="true"/>
  <recv response="183" optional="true"/>
  <recv response="486"/>
)" + ack2;
  } else if (end == caller_end::cancel) {
    s += R"(  <recv response="180"/>
  <send retrans="4000">
    <![CDATA[
CANCEL sip:101@pbx.test SIP/2.0
[last_Via:]
From: <sip:100@pbx.test>;tag=[call_number]
To: <sip:101@pbx.test>
Call-ID: [call_id]
CSeq: 2 CANCEL
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
  <recv response="200"/>
  <recv response="487"/>
)" + ack2;
  } else {
    s += std::string("  <recv response=\"") + (ring180 ? "180" : "183") + R"("/>
  <recv response="200" rtd="true"/>
  <send>
    <![CDATA[
ACK sip:101@pbx.test SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:100@pbx.test>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: 2 ACK
Contact: <sip:100@[local_ip]:[local_port];transport=[transport]>
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
)";
    if (play)
      s += R"(  <nop>
    <action>
      <exec play_pcap_audio="/usr/share/sip-tester/g711a.pcap"/>
    </action>
  </nop>
  <pause milliseconds="5500"/>
)";
    if (end == caller_end::bye) {
      s += R"(  <pause milliseconds="300"/>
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
)";
    } else {
      s += R"(  <recv request="BYE"/>
)" + sipp_peer::ok_to_last_request;
    }
  }
  return s + "</scenario>\n";
}

std::string callee_scenario(callee_end end, const char* payload, const char* codec) {
  std::string s = R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="first call: callee">
  <recv request="INVITE">
    <action>
      <ereg regexp="sip:100@pbx\.test" search_in="hdr" header="From:" check_it="true" assign_to="caller"/>
    </action>
  </recv>
  <Reference variables="caller"/>
)";
  const std::string answer_ok = R"(SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:];tag=[pid]sipp[call_number]
[last_Call-ID:]
[last_CSeq:]
Contact: <sip:101@[local_ip]:[local_port];transport=[transport]>
)";
  if (end == callee_end::busy) {
    return s + R"(  <send>
    <![CDATA[
SIP/2.0 486 Busy Here
[last_Via:]
[last_From:]
[last_To:];tag=[pid]sipp[call_number]
[last_Call-ID:]
[last_CSeq:]
Content-Length: 0

    ]]>
  </send>
  <recv request="ACK"/>
</scenario>
)";
  }
  s += R"(  <send>
    <![CDATA[
SIP/2.0 180 Ringing
[last_Via:]
[last_From:]
[last_To:];tag=[pid]sipp[call_number]
[last_Call-ID:]
[last_CSeq:]
Contact: <sip:101@[local_ip]:[local_port];transport=[transport]>
Content-Length: 0

    ]]>
  </send>
)";
  if (end == callee_end::cancelled) {
    return s + R"(  <recv request="CANCEL"/>
  <send>
    <![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:];tag=[pid]sipp[call_number]
[last_Call-ID:]
[last_CSeq:]
Content-Length: 0

    ]]>
  </send>
  <send>
    <![CDATA[
SIP/2.0 487 Request Terminated
[last_Via:]
[last_From:]
[last_To:];tag=[pid]sipp[call_number]
[last_Call-ID:]
CSeq: [cseq] INVITE
Content-Length: 0

    ]]>
  </send>
  <recv request="ACK"/>
</scenario>
)";
  }
  s += R"(  <pause milliseconds="200"/>
  <send>
    <![CDATA[
)" + answer_ok + R"(Content-Type: application/sdp
Content-Length: [len]

)" + sdp(payload, codec) + R"(    ]]>
  </send>
  <recv request="ACK"/>
)";
  if (end == callee_end::bye) {
    s += R"(  <pause milliseconds="300"/>
  <send retrans="4000">
    <![CDATA[
BYE [next_url] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
[last_From:]
[last_To:]
[last_Call-ID:]
CSeq: 1 BYE
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
  <recv response="200"/>
)";
  } else {
    s += R"(  <recv request="BYE"/>
)" + sipp_peer::ok_to_last_request;
  }
  return s + "</scenario>\n";
}

struct first_call_case {
  const char* name;
  caller_end caller;
  callee_end callee;
  const char* caller_payload = "0";
  const char* caller_codec = "PCMU";
  const char* callee_payload = "0";
  const char* callee_codec = "PCMU";
  bool media = false;  // the caller plays audio, the callee echoes it
  bool ring180 = true;  // false: the caller hears ring-back in a 183
};

// The case's name in gtest's output instead of its bytes.
void PrintTo(const first_call_case& c, std::ostream* os) { *os << c.name; }

class FirstCallSipp : public ::testing::TestWithParam<first_call_case> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(world.set_up("first_call_", domain_name, GetParam().ring180));
    caller = world.extension("100", caller_password);
    callee = world.extension("101", "Pw-101-secret");
  }
  void TearDown() override { world.tear_down(); }

  // The callee's phone registered at the sipp UAS's address over the
  // server's UDP socket.
  void register_callee(int sipp_port) { world.register_phone(callee, "101", sipp_port, "reg-101@127.0.0.1"); }

  void pass(int wait_ms) { world.pass(wait_ms); }

  // Each party's media as tshark saw it on lo: the caller's recording goes
  // to the server in the caller's codec and comes to the callee in the
  // callee's, and the callee's echo comes back to the caller in the
  // caller's codec; every stream whole.
  void expect_rtp_both_ways(const first_call_case& c, int caller_media, int callee_media) {
    const std::string filter =
        "udp.port==" + std::to_string(caller_media) + " || udp.port==" + std::to_string(callee_media);
    const std::string ours = dir.file("ours.pcapng");
    lo_tshark::lo_capture::shell("tshark -r " + dir.file("lo.pcapng") + " -Y '" + filter + "' -w " + ours);
    const std::vector<lo_tshark::rtp_stream> streams = lo_tshark::rtp_streams_of(
        lo_tshark::lo_capture::shell("tshark -o rtp.heuristic_rtp:TRUE -r " + ours + " -q -z rtp,streams"));
    const std::string caller_end = "127.0.0.1:" + std::to_string(caller_media);
    const std::string callee_end = "127.0.0.1:" + std::to_string(callee_media);
    const std::string caller_codec = std::string("g711") + (std::string(c.caller_codec) == "PCMA" ? "A" : "U");
    const std::string callee_codec = std::string("g711") + (std::string(c.callee_codec) == "PCMA" ? "A" : "U");
    int from_caller = 0, to_callee = 0, from_callee = 0, to_caller = 0;
    for (const lo_tshark::rtp_stream& s : streams) {
      SCOPED_TRACE(s.source + " -> " + s.destination);
      const bool caller_side = s.source == caller_end || s.destination == caller_end;
      EXPECT_EQ(s.payload, caller_side ? caller_codec : callee_codec);
      EXPECT_EQ(s.lost, 0) << "sequence gaps";
      EXPECT_GT(s.packets, 100);
      from_caller += s.source == caller_end;
      to_callee += s.destination == callee_end;
      from_callee += s.source == callee_end;
      to_caller += s.destination == caller_end;
    }
    std::string seen;
    for (const lo_tshark::rtp_stream& s : streams)
      seen += s.source + " -> " + s.destination + " " + s.payload + " " + std::to_string(s.packets) + "\n";
    EXPECT_EQ(from_caller, 1) << seen;
    EXPECT_EQ(to_callee, 1) << seen;
    EXPECT_EQ(from_callee, 1) << seen;
    EXPECT_EQ(to_caller, 1) << seen;
  }

  call_sipp::world world;
  temp_dir& dir = world.dir;
  int32_t caller = 0, callee = 0;
};

TEST_P(FirstCallSipp, CallReachesTheRegisteredExtension) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  const first_call_case& c = GetParam();
  if (c.media && access("/usr/share/sip-tester/g711a.pcap", R_OK) != 0) GTEST_SKIP() << "no g711a.pcap";
  lo_tshark::lo_capture capture(dir.file("lo.pcapng"));
  if (c.media && !capture.start(30)) GTEST_SKIP() << "tshark cannot capture on lo here";

  both_halves::media_thread media;

  sipp_peer::sipp_run callee_sipp("first_call_callee");
  const int callee_port = sipp_peer::free_port();
  register_callee(callee_port);
  const int callee_media = sipp_peer::free_port(SOCK_DGRAM, true);
  std::vector<std::string> callee_args{"-p", std::to_string(callee_port), "-mp", std::to_string(callee_media), "-m",
                                       "1"};
  if (c.media) callee_args.push_back("-rtp_echo");
  ASSERT_TRUE(callee_sipp.start(callee_scenario(c.callee, c.callee_payload, c.callee_codec), callee_args, 20));
  ASSERT_TRUE(sipp_peer::wait_bound(callee_port, 5000));
  sipp_peer::sipp_run caller_sipp("first_call_caller");
  const int caller_media = sipp_peer::free_port(SOCK_DGRAM, true);
  ASSERT_TRUE(caller_sipp.start(caller_scenario(c.caller, c.caller_payload, c.caller_codec, c.media, c.ring180),
                                {"127.0.0.1:" + std::to_string(world.udp_port), "-p", std::to_string(sipp_peer::free_port()),
                                 "-mp", std::to_string(caller_media), "-au", "100", "-ap",
                                 caller_password, "-m", "1"},
                                20));
  while (caller_sipp.running() || callee_sipp.running()) pass(20);
  // What the last messages left to the threads: the hang-ups reported up.
  for (int i = 0; i < 10; ++i) pass(10);
  media.stop();

  EXPECT_TRUE(caller_sipp.passed()) << "caller\n" << caller_sipp.report();
  EXPECT_TRUE(callee_sipp.passed()) << "callee\n" << callee_sipp.report();
  ctrl_run_mutex.lock("FirstCallSipp", 30);
  EXPECT_EQ(legs.size(), 0) << "leg rows left";
  EXPECT_EQ(cobjs.size(), 0) << "call objects left";
  EXPECT_EQ(cdr.size(), 1) << "one call record";
  disk_walk walk;
  const int32_t record = cdr.first(walk);
  const std::string from = record > 0 ? text_of(cdr.get(record, col_cdr_f)) : "";
  const std::string to = record > 0 ? text_of(cdr.get(record, col_cdr_t)) : "";
  ctrl_run_mutex.unlock("FirstCallSipp", 31);
  EXPECT_NE(from.find("sip:100@pbx.test"), std::string::npos) << from;
  EXPECT_NE(to.find("sip:101@pbx.test"), std::string::npos) << to;
  EXPECT_TRUE(every_call_port_free());
  if (c.media) {
    // The capture holds the last packets in a kernel block until its block
    // time-out has passed.
    usleep(2000000);
    capture.stop();
    expect_rtp_both_ways(c, caller_media, callee_media);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FirstCallSipp,
    ::testing::Values(first_call_case{"ByeFromCaller", caller_end::bye, callee_end::wait_bye},
                      first_call_case{"ByeFromCallee", caller_end::wait_bye, callee_end::bye},
                      first_call_case{"CalleeBusy", caller_end::busy, callee_end::busy},
                      first_call_case{"CallerCancels", caller_end::cancel, callee_end::cancelled},
                      first_call_case{"PcmaCallerPcmuCallee", caller_end::bye, callee_end::wait_bye, "8", "PCMA",
                                      "0", "PCMU", true},
                      first_call_case{"RingBackInEarlyMedia", caller_end::bye, callee_end::wait_bye, "0", "PCMU",
                                      "0", "PCMU", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
