// The call leg end to end against sipp on loopback: the SIP road is the
// program's own (the UDP socket of the listeners or a TCP connection, the
// intake, kind 38 down, the server half, kind 58 up, the transmitter), and
// the test plays the call control on the control side: it answers the
// leg's policy request (31 -> 64), rings, answers and ends the leg with
// state codes (32 -> 65), starts outgoing legs (78), and keeps every up
// message it saw for the checks beside sipp's exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "app/hooks.h"
#include "bus/call_event_tags.h"
#include "bus/dialog_tags.h"
#include "bus/post_dialog.h"
#include "bus/post_dialog_state.h"
#include "bus/post_in_dialog.h"
#include "bus/setting_numbers.h"
#include "bus/sip_packet_fields.h"
#include "bus/sip_packet_render.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "foundation/clock.h"
#include "foundation/mutex.h"
#include "foundation/timer.h"
#include "pbx/sip_transmit/sip_intake.h"
#include "bus/post_media.h"
#include "pbx/soap/sip_transmit.h"
#include "server/core/media_loop.h"
#include "server/call_port/port_table.h"
#include "tests/app/control_test_util.h"
#include "server/codecs/codec_registry.h"
#include "tests/support/both_halves.h"
#include "tests/support/server_settings.h"
#include "tests/support/lo_capture.h"
#include "tests/support/call_ports.h"
#include "tests/support/sipp_peer.h"

namespace {

using namespace control_test;
using lo_tshark::lo_capture;
using lo_tshark::rtp_stream;
using lo_tshark::rtp_streams_of;

// What the control side got from the server half, packets to send aside.
struct up_message {
  int32_t kind = 0;
  std::map<int32_t, std::string> fields;  // the last value of each tag
  std::string get(int32_t tag) const {
    auto it = fields.find(tag);
    return it == fields.end() ? std::string() : it->second;
  }
};

std::vector<up_message> seen;
std::vector<std::string> transmitted_methods;  // CSeq method of each packet sent, in order

void take_up_message(const str& message) {
  str rest = message, payload;
  int32_t kind = 0;
  while (soap_next_tlv(rest, kind, payload)) {
    if (kind == kind_sip_transmit) {
      transmitted_methods.push_back(text_of(sip_packet_cseq_method(
          [&] {
            str inner = payload, value;
            int32_t tag = 0;
            while (soap_next_tlv(inner, tag, value))
              if (tag == tag_packet) return value;
            return str();
          }())));
      process_sip_transmit(payload);
      continue;
    }
    up_message m;
    m.kind = kind;
    str inner = payload, value;
    int32_t tag = 0;
    while (soap_next_tlv(inner, tag, value)) m.fields[tag] = text_of(value);
    seen.push_back(m);
  }
}

str t(const std::string& v) { return str(v.data(), static_cast<int32_t>(v.size())); }

// sipp's UDP retransmissions start after 4 s: loopback loses nothing, and
// a retransmission caused only by a slow, loaded test machine would bring
// repeated responses that the scenarios do not expect.
//
// sipp calls in: INVITE with an offer, rings and answer from the control
// side, ACK; then either sipp hangs up (bye_from_sipp) or waits for the
// server's BYE.
std::string uac_scenario(bool bye_from_sipp, bool udp) {
  const std::string retrans = udp ? " retrans=\"4000\"" : "";
  std::string s = R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="call in">
  <send)" + retrans + R"(>
    <![CDATA[
INVITE sip:200@[remote_ip]:[remote_port] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:100@[local_ip]:[local_port]>;tag=[call_number]
To: <sip:200@[remote_ip]:[remote_port]>
Call-ID: [call_id]
CSeq: 1 INVITE
Contact: <sip:100@[local_ip]:[local_port];transport=[transport]>
Max-Forwards: 70
Content-Type: application/sdp
Content-Length: [len]

v=0
o=sipp 1 1 IN IP[local_ip_type] [local_ip]
s=-
c=IN IP[media_ip_type] [media_ip]
t=0 0
m=audio [media_port] RTP/AVP 8 0 101
a=rtpmap:8 PCMA/8000
a=rtpmap:0 PCMU/8000
a=rtpmap:101 telephone-event/8000
a=sendrecv
    ]]>
  </send>
  <recv response="100" optional="true"/>
  <recv response="180" optional="true"/>
  <recv response="183" optional="true"/>
  <recv response="200" rtd="true"/>
  <send>
    <![CDATA[
ACK sip:200@[remote_ip]:[remote_port] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:100@[local_ip]:[local_port]>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: 1 ACK
Contact: <sip:100@[local_ip]:[local_port];transport=[transport]>
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
)";
  if (bye_from_sipp) {
    s += R"(  <pause milliseconds="300"/>
  <send)" + retrans + R"(>
    <![CDATA[
BYE sip:200@[remote_ip]:[remote_port] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:100@[local_ip]:[local_port]>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: 2 BYE
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
  <recv response="200" crlf="true"/>
</scenario>
)";
  } else {
    s += R"(  <recv request="BYE"/>
)" + sipp_peer::ok_to_last_request + R"(</scenario>
)";
  }
  return s;
}

// The answered call is held and resumed by sipp with re-INVITEs: the
// server answers each itself with the mirrored direction, then sipp hangs
// up.
std::string reinvite(int cseq, const char* direction, const char* answer, const std::string& retrans) {
  return std::string("  <send") + retrans + R"(>
    <![CDATA[
INVITE sip:200@[remote_ip]:[remote_port] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:100@[local_ip]:[local_port]>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: )" + std::to_string(cseq) + R"( INVITE
Contact: <sip:100@[local_ip]:[local_port];transport=[transport]>
Max-Forwards: 70
Content-Type: application/sdp
Content-Length: [len]

v=0
o=sipp 1 )" + std::to_string(cseq) + R"( IN IP[local_ip_type] [local_ip]
s=-
c=IN IP[media_ip_type] [media_ip]
t=0 0
m=audio [media_port] RTP/AVP 8 101
a=rtpmap:8 PCMA/8000
a=rtpmap:101 telephone-event/8000
a=)" + direction + R"(
    ]]>
  </send>
  <recv response="100" optional="true"/>
  <recv response="200">
    <action>
      <ereg regexp="a=)" + answer + R"(" search_in="body" check_it="true" assign_to="direction_)" + std::to_string(cseq) + R"("/>
    </action>
  </recv>
  <Reference variables="direction_)" + std::to_string(cseq) + R"("/>
  <send>
    <![CDATA[
ACK sip:200@[remote_ip]:[remote_port] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:100@[local_ip]:[local_port]>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: )" + std::to_string(cseq) + R"( ACK
Contact: <sip:100@[local_ip]:[local_port];transport=[transport]>
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
)";
}

std::string hold_scenario(bool udp) {
  const std::string retrans = udp ? " retrans=\"4000\"" : "";
  std::string s = uac_scenario(true, udp);
  const std::string bye_pause = "  <pause milliseconds=\"300\"/>\n";
  s.insert(s.find(bye_pause), "  <pause milliseconds=\"200\"/>\n" + reinvite(2, "sendonly", "recvonly", retrans) +
                                  "  <pause milliseconds=\"200\"/>\n" + reinvite(3, "sendrecv", "sendrecv", retrans));
  s.replace(s.find("CSeq: 2 BYE"), 11, "CSeq: 4 BYE");
  return s;
}

// sipp calls in, hears the ring and cancels: 200 to the CANCEL, 487 to
// the INVITE, which sipp acknowledges.
std::string cancel_scenario(bool udp) {
  const std::string retrans = udp ? " retrans=\"4000\"" : "";
  return R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="call in and cancel">
  <send)" + retrans + R"(>
    <![CDATA[
INVITE sip:200@[remote_ip]:[remote_port] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:100@[local_ip]:[local_port]>;tag=[call_number]
To: <sip:200@[remote_ip]:[remote_port]>
Call-ID: [call_id]
CSeq: 1 INVITE
Contact: <sip:100@[local_ip]:[local_port];transport=[transport]>
Max-Forwards: 70
Content-Type: application/sdp
Content-Length: [len]

v=0
o=sipp 1 1 IN IP[local_ip_type] [local_ip]
s=-
c=IN IP[media_ip_type] [media_ip]
t=0 0
m=audio [media_port] RTP/AVP 8 0
a=rtpmap:8 PCMA/8000
a=rtpmap:0 PCMU/8000
    ]]>
  </send>
  <recv response="100" optional="true"/>
  <recv response="183" optional="true"/>
  <recv response="180"/>
  <send)" + retrans + R"(>
    <![CDATA[
CANCEL sip:200@[remote_ip]:[remote_port] SIP/2.0
[last_Via:]
From: <sip:100@[local_ip]:[local_port]>;tag=[call_number]
To: <sip:200@[remote_ip]:[remote_port]>
Call-ID: [call_id]
CSeq: 1 CANCEL
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
  <recv response="200"/>
  <recv response="487"/>
  <send>
    <![CDATA[
ACK sip:200@[remote_ip]:[remote_port] SIP/2.0
[last_Via:]
From: <sip:100@[local_ip]:[local_port]>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: 1 ACK
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
  <pause milliseconds="500"/>
</scenario>
)";
}

// sipp answers the server's INVITE with a reliable 183 (Require: 100rel,
// RSeq), waits for the PRACK, answers it and then the INVITE with 200; the
// ACK follows, and the server ends the call with a BYE.
const std::string uas_100rel_scenario = R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="answer with 100rel">
  <recv request="INVITE">
    <action>
      <ereg regexp=".*" search_in="hdr" header="Via:" check_it="true" assign_to="invite_via"/>
      <ereg regexp=".*" search_in="hdr" header="CSeq:" check_it="true" assign_to="invite_cseq"/>
    </action>
  </recv>
  <send>
    <![CDATA[
SIP/2.0 183 Session Progress
[last_Via:]
[last_From:]
[last_To:];tag=[pid]sipp[call_number]
[last_Call-ID:]
[last_CSeq:]
Contact: <sip:service@[local_ip]:[local_port];transport=[transport]>
Require: 100rel
RSeq: 1
Content-Type: application/sdp
Content-Length: [len]

v=0
o=sipp 1 1 IN IP[local_ip_type] [local_ip]
s=-
c=IN IP[media_ip_type] [media_ip]
t=0 0
m=audio [media_port] RTP/AVP 8
a=rtpmap:8 PCMA/8000
    ]]>
  </send>
  <recv request="PRACK"/>
)" + sipp_peer::ok_to_last_request + R"(  <send>
    <![CDATA[
SIP/2.0 200 OK
Via:[$invite_via]
[last_From:]
[last_To:]
[last_Call-ID:]
CSeq:[$invite_cseq]
Contact: <sip:service@[local_ip]:[local_port];transport=[transport]>
Content-Type: application/sdp
Content-Length: [len]

v=0
o=sipp 1 2 IN IP[local_ip_type] [local_ip]
s=-
c=IN IP[media_ip_type] [media_ip]
t=0 0
m=audio [media_port] RTP/AVP 8
a=rtpmap:8 PCMA/8000
    ]]>
  </send>
  <recv request="ACK"/>
  <recv request="BYE"/>
)" + sipp_peer::ok_to_last_request + R"(</scenario>
)";

// What the call control does with a leg (the test's part of the control
// side): ring or not, answer or not, hang up after the ACK or not.
struct call_script {
  bool ring = true;
  bool answer = true;
  bool hang_up_after_ack = false;
};

class CallLegSipp : public ::testing::Test {
 protected:
  void SetUp() override {
    install_hooks();
    // The codec list the settings copy would give the server half (the
    // catalogue's default): without it every leg has no codec to offer.
    set_server_setting(reg_codec_preference, str("0 8 9 18"));
    load_codec_preference();
    seen.clear();
    transmitted_methods.clear();
    saved_up = up_dispatcher;
    up_dispatcher = take_up_message;
    ASSERT_TRUE(sip_udp_sockets[5].open(0, loopback4(), true));
    udp_port = sip_udp_sockets[5].local_port();
    ASSERT_TRUE(listener.listen(0, loopback4()));
    tcp_port = listener_port(listener);
  }
  // Legs left over and what they post are taken here, so that no later
  // test of the program gets them.
  void TearDown() override {
    srv_run_mutex.lock("CallLegSipp", 20);
    kadmel_soap();
    for (int32_t i = 0; i < call_port_count; ++i)
      if (call_port* p = call_port_at(i); p && !p->is_free()) call_port::erase_call_port(i);
    srv_run_mutex.unlock("CallLegSipp", 21);
    ctrl_run_mutex.lock("CallLegSipp", 22);
    out_flush();
    tellmar_soap();
    connection_table.erase(connection_id);
    ctrl_run_mutex.unlock("CallLegSipp", 23);
    sip_udp_sockets.erase(5);
    up_dispatcher = saved_up;
  }

  // The call control's answer to one message of the server half.
  void control(const up_message& m) {
    if (m.kind == soap_kind::call_leg_policy_request) {
      kadmel_post(build_call_leg_policy(true, false, 1, 0, t(m.get(soap_tag::call_id)), str(), str(), {}));
    } else if (m.kind == soap_kind::incoming_call) {
      leg = m.get(soap_tag::call_id);
      if (script.ring) set_state(180, "Ringing");
      if (script.answer) set_state(200, "OK");
    }
  }

  void set_state(int32_t code, const char* reason) {
    dialog_state_fields f;
    f.call_id = t(leg);
    f.max_duration = 60;
    f.code = code;
    f.reason = str(reason);
    kadmel_post(build_dialog_state_set(f));
  }

  // Whether a received packet is an ACK (the call control hangs up after it).
  static bool is_ack(const str& data) { return data.length() > 4 && data.left(4).equals_cstring("ACK "); }

  void receive_udp(int wait_ms) {
    udp_socket& s = sip_udp_sockets[5];
    pollfd p{s.fd(), POLLIN, 0};
    if (poll(&p, 1, wait_ms) != 1) return;
    str data;
    ip_endpoint from;
    ctrl_run_mutex.lock("CallLegSipp", 1);
    while (s.receive(data, from)) {
      if (is_ack(data)) acks++;
      if (!data.empty()) sip_udp_receive(5, data, from, s.local_endpoint_for(from));
    }
    ctrl_run_mutex.unlock("CallLegSipp", 2);
  }

  void receive_tcp(int wait_ms) {
    ctrl_run_mutex.lock("CallLegSipp", 3);
    if (!tcp_closed && connection_table.find(connection_id) == connection_table.end()) {
      tcp_socket s = tcp_socket::accept(listener);
      if (s.is_open()) {
        http_request& c = connection_table[connection_id];
        c.id = connection_id;
        c.protocol = 7;
        c.socket = s;
      }
    }
    auto it = connection_table.find(connection_id);
    ctrl_run_mutex.unlock("CallLegSipp", 4);
    if (it == connection_table.end()) {
      usleep(static_cast<useconds_t>(wait_ms) * 1000);
      return;
    }
    pollfd p{it->second.socket.fd(), POLLIN, 0};
    if (poll(&p, 1, wait_ms) != 1) return;
    ctrl_run_mutex.lock("CallLegSipp", 5);
    str data = it->second.socket.receive();
    if (data.empty()) {
      connection_table.erase(it);
      tcp_closed = true;
    } else {
      if (data.find(str("ACK ")) >= 0) acks++;
      on_input(it->second, data, 0);
    }
    ctrl_run_mutex.unlock("CallLegSipp", 6);
  }

  // One pass of the threads: the control thread reads the socket, the SIP
  // timer thread handles what went down and runs its due timers, the
  // callback thread takes what came up and the call control answers it.
  void pass(bool tcp, int wait_ms) {
    if (tcp)
      receive_tcp(wait_ms);
    else
      receive_udp(wait_ms);
    for (int round = 0; round < 4; ++round) {
      srv_run_mutex.lock("CallLegSipp", 7);
      kadmel_soap();
      uint64_t now = 0;
      uint32_t sequence = 0;
      while (sip_timer_queue.delay(now, sequence) == 0) sip_timer_queue.next();
      srv_run_mutex.unlock("CallLegSipp", 8);
      ctrl_run_mutex.lock("CallLegSipp", 9);
      const size_t before = seen.size();
      out_flush();
      tellmar_soap();
      for (size_t i = before; i < seen.size(); ++i) control(seen[i]);
      if (script.hang_up_after_ack && acks > 0 && !hung_up && !leg.empty()) {
        set_state(603, "Decline");
        hung_up = true;
      }
      auto c = connection_table.find(connection_id);
      if (c != connection_table.end()) c->second.socket.send(str());
      ctrl_run_mutex.unlock("CallLegSipp", 10);
    }
  }

  // Runs sipp calling into the server over UDP or TCP until it ends.
  void call_in(sipp_peer::sipp_run& sipp, const std::string& scenario, bool tcp) {
    const std::string target = "127.0.0.1:" + std::to_string(tcp ? tcp_port : udp_port);
    const std::string media = std::to_string(sipp_peer::free_port(SOCK_DGRAM, true));
    const std::string own = std::to_string(sipp_peer::free_port(tcp ? SOCK_STREAM : SOCK_DGRAM));
    ASSERT_TRUE(sipp.start(scenario, {target, "-t", tcp ? "t1" : "u1", "-p", own, "-mp", media, "-m", "1"}, 15));
    while (sipp.running()) pass(tcp, 20);
    settle(tcp);
  }

  // sipp may end as soon as it has sent its last answer, before the server
  // half has read it: the loop goes on, bounded, until every port is free.
  void settle(bool tcp) {
    for (int i = 0; i < 150 && !every_call_port_free(); ++i) pass(tcp, 20);
  }

  // The kinds of the up messages, for failure output.
  static std::string kinds() {
    std::string out;
    for (const up_message& m : seen) out += std::to_string(m.kind) + " ";
    return out;
  }
  int count(int32_t kind) const {
    int n = 0;
    for (const up_message& m : seen) n += m.kind == kind;
    return n;
  }
  const up_message* first(int32_t kind) const {
    for (const up_message& m : seen)
      if (m.kind == kind) return &m;
    return nullptr;
  }
  void (*saved_up)(const str&) = nullptr;
  tcp_listener listener;
  int udp_port = 0;
  int tcp_port = 0;
  static constexpr uint32_t connection_id = 91;
  bool tcp_closed = false;
  call_script script;
  std::string leg;  // the leg's name for the control side (its port index)
  int acks = 0;
  bool hung_up = false;
};

// The whole call, each transport: policy asked and granted, the call
// reported once, rung and answered, and its end reported up once.
struct transport_case {
  const char* name;
  bool tcp;
  bool bye_from_sipp;
};

class CallLegSippCall : public CallLegSipp, public ::testing::WithParamInterface<transport_case> {};

TEST_P(CallLegSippCall, CallIsAnsweredAndEnded) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  const transport_case& c = GetParam();
  script.hang_up_after_ack = !c.bye_from_sipp;
  sipp_peer::sipp_run sipp("call_leg_sipp");
  call_in(sipp, uac_scenario(c.bye_from_sipp, !c.tcp), c.tcp);
  EXPECT_TRUE(sipp.passed()) << "up kinds: " << kinds() << "\n" << sipp.report();
  EXPECT_EQ(count(soap_kind::call_leg_policy_request), 1);
  ASSERT_EQ(count(soap_kind::incoming_call), 1);
  // The parties go up bare: URI and display name, no tag.
  const std::string from = first(soap_kind::incoming_call)->get(soap_tag::from);
  EXPECT_EQ(from.rfind("<sip:100@127.0.0.1:", 0), 0u) << from;
  EXPECT_EQ(from.find("tag"), std::string::npos) << from;
  EXPECT_EQ(count(soap_kind::hangup), 1);
  if (const up_message* end = first(soap_kind::hangup)) {
    EXPECT_EQ(end->get(soap_tag::call_id), leg);
  }
  EXPECT_TRUE(every_call_port_free());
}

INSTANTIATE_TEST_SUITE_P(Transports, CallLegSippCall,
                         ::testing::Values(transport_case{"UdpByeFromSipp", false, true},
                                           transport_case{"UdpByeFromServer", false, false},
                                           transport_case{"TcpByeFromSipp", true, true},
                                           transport_case{"TcpByeFromServer", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class CallLegSippCancel : public CallLegSipp, public ::testing::WithParamInterface<bool> {};

TEST_P(CallLegSippCancel, CancelledCallIsAnswered487AndEnds) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  const bool tcp = GetParam();
  script.answer = false;
  sipp_peer::sipp_run sipp("call_leg_cancel");
  call_in(sipp, cancel_scenario(!tcp), tcp);
  EXPECT_TRUE(sipp.passed()) << "up kinds: " << kinds() << "\n" << sipp.report();
  EXPECT_EQ(count(soap_kind::incoming_call), 1);
  EXPECT_EQ(count(soap_kind::hangup), 1);
  EXPECT_TRUE(every_call_port_free());
}

INSTANTIATE_TEST_SUITE_P(Transports, CallLegSippCancel, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Tcp" : "Udp"); });

TEST_F(CallLegSipp, CallIsHeldAndResumedByReinvite) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  sipp_peer::sipp_run sipp("call_leg_hold");
  call_in(sipp, hold_scenario(true), false);
  EXPECT_TRUE(sipp.passed()) << "up kinds: " << kinds() << "\n" << sipp.report();
  EXPECT_EQ(count(soap_kind::incoming_call), 1);
  EXPECT_EQ(count(soap_kind::hangup), 1);
  EXPECT_TRUE(every_call_port_free());
}

// The server calls sipp: a reliable 183 is acknowledged with a PRACK
// before the 200, and the call control's hang-up sends the BYE.
TEST_F(CallLegSipp, OutgoingCallPracksReliableProvisionalAnswer) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  sipp_peer::sipp_run sipp("call_leg_100rel");
  const int sipp_port = sipp_peer::free_port();
  const std::string media = std::to_string(sipp_peer::free_port(SOCK_DGRAM, true));
  ASSERT_TRUE(sipp.start(uas_100rel_scenario, {"-p", std::to_string(sipp_port), "-mp", media, "-m", "1"}, 15));
  ASSERT_TRUE(sipp_peer::wait_bound(sipp_port, 5000));
  start_dialog_request r;
  r.domain_id = 1;
  r.call_id = str("out-100rel@127.0.0.1");
  r.connection = str("udp:5");
  r.request_target = t("sip:service@127.0.0.1:" + std::to_string(sipp_port));
  r.from = str("<sip:100@127.0.0.1>");
  r.to = t("<sip:service@127.0.0.1:" + std::to_string(sipp_port) + ">");
  r.max_duration = 60;
  ctrl_run_mutex.lock("CallLegSipp", 30);
  kadmel_post(build_start_dialog(r));
  ctrl_run_mutex.unlock("CallLegSipp", 31);
  leg = "out-100rel@127.0.0.1";
  script.hang_up_after_ack = true;
  bool answered = false;
  while (sipp.running()) {
    pass(false, 20);
    for (const up_message& m : seen)
      if (m.kind == soap_kind::call_response && m.get(soap_tag::code) == "200" && !answered) {
        answered = true;
        acks = 1;  // the server acknowledges the 200 itself; then the call control hangs up
      }
  }
  settle(false);
  EXPECT_TRUE(sipp.passed()) << "up kinds: " << kinds() << "\n" << sipp.report();
  std::vector<std::string> codes;
  for (const up_message& m : seen)
    if (m.kind == soap_kind::call_response) codes.push_back(m.get(soap_tag::code));
  EXPECT_EQ(codes, (std::vector<std::string>{"183", "200"}));
  EXPECT_NE(std::find(transmitted_methods.begin(), transmitted_methods.end(), "PRACK"), transmitted_methods.end());
  EXPECT_TRUE(every_call_port_free());
}

// The reading of tshark's table, on the recording the RTP test plays: one
// stream, every packet, none lost.
TEST(TsharkRtpStreams, RecordingOfSipTesterIsOneWholeStream) {
  if (!python_peer::on_path("tshark")) GTEST_SKIP() << "tshark is not installed";
  if (access("/usr/share/sip-tester/g711a.pcap", R_OK) != 0) GTEST_SKIP() << "no g711a.pcap of sip-tester";
  const std::vector<rtp_stream> streams = rtp_streams_of(lo_capture::shell(
      "tshark -o rtp.heuristic_rtp:TRUE -r /usr/share/sip-tester/g711a.pcap -q -z rtp,streams"));
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].source, "10.1.3.143:5000");
  EXPECT_EQ(streams[0].destination, "10.1.6.18:2006");
  EXPECT_EQ(streams[0].payload, "g711A");
  EXPECT_EQ(streams[0].packets, 236);
  EXPECT_EQ(streams[0].lost, 0);
}

const std::string uas_echo_scenario = R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="answer and echo">
  <recv request="INVITE"/>
  <send>
    <![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:];tag=[pid]sipp[call_number]
[last_Call-ID:]
[last_CSeq:]
Contact: <sip:service@[local_ip]:[local_port];transport=[transport]>
Content-Type: application/sdp
Content-Length: [len]

v=0
o=sipp 1 1 IN IP[local_ip_type] [local_ip]
s=-
c=IN IP[media_ip_type] [media_ip]
t=0 0
m=audio [media_port] RTP/AVP 8
a=rtpmap:8 PCMA/8000
    ]]>
  </send>
  <recv request="ACK"/>
  <recv request="BYE"/>
)" + sipp_peer::ok_to_last_request + R"(</scenario>
)";

const std::string uac_play_scenario = R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="call in and play">
  <send retrans="4000">
    <![CDATA[
INVITE sip:200@[remote_ip]:[remote_port] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:100@[local_ip]:[local_port]>;tag=[call_number]
To: <sip:200@[remote_ip]:[remote_port]>
Call-ID: [call_id]
CSeq: 1 INVITE
Contact: <sip:100@[local_ip]:[local_port];transport=[transport]>
Max-Forwards: 70
Content-Type: application/sdp
Content-Length: [len]

v=0
o=sipp 1 1 IN IP[local_ip_type] [local_ip]
s=-
c=IN IP[media_ip_type] [media_ip]
t=0 0
m=audio [media_port] RTP/AVP 8
a=rtpmap:8 PCMA/8000
    ]]>
  </send>
  <recv response="100" optional="true"/>
  <recv response="180" optional="true"/>
  <recv response="183" optional="true"/>
  <recv response="200"/>
  <send>
    <![CDATA[
ACK sip:200@[remote_ip]:[remote_port] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:100@[local_ip]:[local_port]>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: 1 ACK
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
  <nop>
    <action>
      <exec play_pcap_audio="/usr/share/sip-tester/g711a.pcap"/>
    </action>
  </nop>
  <pause milliseconds="7600"/>
  <send retrans="4000">
    <![CDATA[
BYE sip:200@[remote_ip]:[remote_port] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:100@[local_ip]:[local_port]>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: 2 BYE
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
  <recv response="200"/>
</scenario>
)";

// The bytes of one SIP message the server sent, as tshark captured them:
// every placeholder filled, the length header right for the body.
void expect_filled_message(const std::string& text, int sip_port) {
  SCOPED_TRACE(text);
  EXPECT_EQ(text.find("{x-pre-"), std::string::npos);
  const size_t head_end = text.find("\r\n\r\n");
  ASSERT_NE(head_end, std::string::npos);
  const std::string head = text.substr(0, head_end + 2);
  const std::string body = text.substr(head_end + 4);
  size_t at = head.find("\r\nContent-Length:");
  if (at == std::string::npos) at = head.find("\r\nl:");
  ASSERT_NE(at, std::string::npos);
  const size_t colon = head.find(':', at);
  EXPECT_EQ(static_cast<size_t>(atoi(head.c_str() + colon + 1)), body.size());
  const bool request = text.rfind("SIP/2.0 ", 0) != 0;
  const std::string own = "127.0.0.1:" + std::to_string(sip_port);
  if (request) {
    EXPECT_NE(head.find("\r\nVia: SIP/2.0/UDP " + own), std::string::npos);
  }
  // The INVITE and its 200 carry the server's own Contact.
  const bool invite_or_answer = text.rfind("INVITE ", 0) == 0 ||
                                (text.rfind("SIP/2.0 200", 0) == 0 && head.find(" INVITE\r\n") != std::string::npos);
  if (invite_or_answer) {
    const size_t contact = head.find("\r\nContact:");
    ASSERT_NE(contact, std::string::npos);
    EXPECT_NE(head.substr(contact, head.find("\r\n", contact + 2) - contact).find(own), std::string::npos);
  }
  if (!body.empty()) {
    EXPECT_NE(body.find("c=IN IP4 127.0.0.1\r\n"), std::string::npos);
    EXPECT_EQ(body.find("m=audio 0 "), std::string::npos);
  }
}

// Two legs joined by the call control: sipp plays a G.711 recording into
// one, the other sipp echoes it; tshark on lo sees both directions of both
// legs whole, and the server's SIP messages filled for the wire.
TEST_F(CallLegSipp, JoinedLegsCarryRtpBothWays) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  if (access("/usr/share/sip-tester/g711a.pcap", R_OK) != 0) GTEST_SKIP() << "no g711a.pcap of sip-tester";
  temp_dir dir("call_leg_rtp");
  lo_capture capture(dir.file("lo.pcapng"));
  if (!capture.start(30)) GTEST_SKIP() << "tshark cannot capture on lo here";

  both_halves::media_thread media;

  sipp_peer::sipp_run echo("call_leg_echo");
  const int echo_port = sipp_peer::free_port();
  const int echo_media = sipp_peer::free_port(SOCK_DGRAM, true);
  ASSERT_TRUE(echo.start(uas_echo_scenario,
                         {"-p", std::to_string(echo_port), "-mp", std::to_string(echo_media), "-rtp_echo", "-m", "1"},
                         25));
  ASSERT_TRUE(sipp_peer::wait_bound(echo_port, 5000));
  sipp_peer::sipp_run player("call_leg_play");
  const int play_media = sipp_peer::free_port(SOCK_DGRAM, true);
  script.answer = false;  // the caller is answered once the called leg is
  ASSERT_TRUE(player.start(uac_play_scenario, {"127.0.0.1:" + std::to_string(udp_port), "-p",
                                               std::to_string(sipp_peer::free_port()), "-mp",
                                               std::to_string(play_media), "-m", "1"},
                           25));
  std::string called;  // the outgoing leg's port index, from its responses
  bool started = false, joined = false, ended = false;
  while (player.running() || echo.running()) {
    pass(false, 20);
    ctrl_run_mutex.lock("CallLegSipp", 40);
    if (!leg.empty() && !started) {
      start_dialog_request r;
      r.domain_id = 1;
      r.call_id = str("out-echo@127.0.0.1");
      r.connection = str("udp:5");
      r.request_target = t("sip:service@127.0.0.1:" + std::to_string(echo_port));
      r.from = str("<sip:100@127.0.0.1>");
      r.to = t("<sip:service@127.0.0.1:" + std::to_string(echo_port) + ">");
      r.max_duration = 60;
      kadmel_post(build_start_dialog(r));
      started = true;
    }
    for (const up_message& m : seen) {
      if (m.kind == soap_kind::call_response && m.get(soap_tag::code) == "200" && !joined) {
        called = m.get(soap_tag::call_id);
        kadmel_post(build_connect_calls(t(leg), t(called)));
        set_state(200, "OK");
        joined = true;
      }
      if (m.kind == soap_kind::hangup && m.get(soap_tag::call_id) == leg && !ended && !called.empty()) {
        dialog_state_fields f;
        f.call_id = t(called);
        f.code = 603;
        f.reason = str("Decline");
        kadmel_post(build_dialog_state_set(f));
        ended = true;
      }
    }
    ctrl_run_mutex.unlock("CallLegSipp", 41);
  }
  media.stop();
  // The capture holds the last packets in a kernel block until its block
  // time-out has passed; stopped at once it would lose the closing BYE.
  usleep(2000000);
  capture.stop();
  EXPECT_TRUE(player.passed()) << "up kinds: " << kinds() << "\n" << player.report();
  EXPECT_TRUE(echo.passed()) << echo.report();

  // Only this test's legs: the streams touching the two sipp media ports.
  const std::string filter = "udp.port==" + std::to_string(play_media) + " || udp.port==" + std::to_string(echo_media);
  const std::string ours = dir.file("ours.pcapng");
  lo_capture::shell("tshark -r " + dir.file("lo.pcapng") + " -Y '" + filter + "' -w " + ours);
  const std::vector<rtp_stream> streams =
      rtp_streams_of(lo_capture::shell("tshark -o rtp.heuristic_rtp:TRUE -r " + ours + " -q -z rtp,streams"));
  const std::string play_end = "127.0.0.1:" + std::to_string(play_media);
  const std::string echo_end = "127.0.0.1:" + std::to_string(echo_media);
  int into_server = 0, to_echo = 0, from_echo = 0, to_player = 0;
  for (const rtp_stream& s : streams) {
    SCOPED_TRACE(s.source + " -> " + s.destination);
    EXPECT_EQ(s.payload, "g711A");
    EXPECT_EQ(s.lost, 0) << "sequence gaps";
    EXPECT_GT(s.packets, 100);
    into_server += s.source == play_end;
    to_echo += s.destination == echo_end;
    from_echo += s.source == echo_end;
    to_player += s.destination == play_end;
  }
  EXPECT_EQ(into_server, 1);
  EXPECT_EQ(to_echo, 1);
  EXPECT_EQ(from_echo, 1);
  EXPECT_EQ(to_player, 1);

  // The server's SIP messages as they crossed lo.
  const std::string sent = lo_capture::shell("tshark -r " + dir.file("lo.pcapng") + " -Y 'udp.srcport==" +
                                             std::to_string(udp_port) + "' -T fields -e udp.payload");
  int messages = 0;
  for (const std::string& hex : lines_of(sent)) {
    if (hex.empty()) continue;
    std::string clean;
    for (char c : hex)
      if (c != ':') clean.push_back(c);
    expect_filled_message(python_peer::from_hex(clean), udp_port);
    messages++;
  }
  EXPECT_GE(messages, 6);  // answers to the caller, the INVITE to the echo, its ACK and BYE
}

}  // namespace
