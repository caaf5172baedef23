// A BYE received on a call leg, on doubles of the leg and of the leg it is
// linked to: the answer, the mail about lost media, the reports.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/run_mutexes.h"
#include "server/call_port/end_report.h"
#include "bus/call_event_tags.h"
#include "bus/soap_tags.h"
#include "tests/server/call_port/port_fixture.h"

namespace end_report_test {

std::string s(const str& v) { return std::string(v.data(), static_cast<size_t>(v.length())); }

std::vector<sip_message> sent;

struct leg_double {
  int32_t port_index = 7;
  int32_t domain_id = 0;
  name_addr local_party = name_addr(str("<sip:41@x>;tag=l"));
  name_addr remote_party = name_addr(str("<sip:42@y>;tag=r"));
  int32_t rx_packets = 50;
  std::set<int32_t> rtp_destinations{8};
  uint64_t last_media_time = 0;
  sdp local_sdp = sdp(str(""));
  sdp remote_sdp = sdp(str(""));
  str disconnect_reason_code;
  leg_double* other = nullptr;
  std::vector<std::string> actions;
  std::vector<std::string> mails;

  leg_double* linked_leg(int32_t number) { return other && other->port_index == number ? other : nullptr; }
  leg_media_summary media_summary() {
    leg_media_summary m;
    m.address = str::str_int(port_index);
    return m;
  }
  void mail_administrator(const str& type, const str& subject, const str& body) {
    mails.push_back(s(type) + "|" + s(subject) + "|" + s(body));
  }
  void set_response_contact(sip_message&, const sip_message&) {}
  void send_rtcp_bye(const str& reason) { actions.push_back("RTCP BYE " + s(reason)); }
  void report_hangup(const str& word) { actions.push_back("hangup " + s(word)); }
};

sip_message bye() {
  return sip_message(str("BYE sip:41@192.0.2.1 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.2;branch=z9hG4bK1\r\n"
                         "From: <sip:42@y>;tag=r\r\nTo: <sip:41@x>;tag=l\r\nCall-ID: c7\r\nCSeq: 9 BYE\r\n"
                         "Content-Length: 0\r\n\r\n"));
}

TEST(end_report, bye_is_answered_reported_and_a_silence_mailed) {
  struct row {
    const char* name;
    int64_t silence_ms;  // of the other leg; -1: it never had RTP
    bool had_media;
    int linked;
    bool mail;
  } rows[] = {
      {"4990 ms", 4990, true, 1, false},   {"5001 ms", 5001, true, 1, true},
      {"12345 ms", 12345, true, 1, true},  {"300 s", 300000, true, 1, false},
      {"never any RTP", -1, true, 1, false}, {"leg had no media", 12345, false, 1, false},
      {"two linked legs", 12345, true, 2, false}, {"no linked leg", 12345, true, 0, false},
  };
  send_packet_observer = [](const sip_message& m) { sent.push_back(m); };
  srv_run_mutex.lock("end_report_test", 1);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sent.clear();
    leg_double leg, other;
    other.port_index = 8;
    leg.other = &other;
    leg.rx_packets = r.had_media ? 50 : 0;
    leg.rtp_destinations.clear();
    for (int i = 0; i < r.linked; i++) leg.rtp_destinations.insert(8 + i);
    // Measured inside, the silence can only have grown: the row just under
    // the 5 s floor keeps 10 ms of room for a slow test machine.
    if (r.silence_ms >= 0) other.last_media_time = now_ns() - static_cast<uint64_t>(r.silence_ms) * 1000000 - 100000;
    sip_message b = bye();
    receive_bye_on(leg, b);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].status, 200);
    EXPECT_EQ(sent[0].port, 7);
    EXPECT_EQ(leg.actions, (std::vector<std::string>{"RTCP BYE Call Disconnected", "hangup bye"}));
    EXPECT_EQ(s(leg.disconnect_reason_code), "AN");
    ASSERT_EQ(leg.mails.size(), r.mail ? 1u : 0u);
    if (r.mail)
      EXPECT_EQ(leg.mails[0].rfind("email_bye_no_media|User disconnects call |One side of the call between "
                                   "sip:41@x and sip:42@y did not receive media for " +
                                       std::string(r.silence_ms == 5001 ? "5.0" : "12.3") + " s.",
                                   0),
                0u);
  }
  srv_run_mutex.unlock("end_report_test", 2);
  send_packet_observer = nullptr;
}

// The same on two real legs: the answer goes out for the leg, the mail and
// the hang-up with the leg's quality report go up, the RTCP BYE is spent.
class end_report_leg : public port_fixture {
 protected:
  void SetUp() override {
    port_fixture::SetUp();
    saved_send_ = send_packet_observer;
    saved_up_ = out_post_observer;
    sent.clear();
    send_packet_observer = [](const sip_message& m) { sent.push_back(m); };
    out_post_observer = [](const str& m) { posted_up.push_back(m); };
  }
  void TearDown() override {
    send_packet_observer = saved_send_;
    out_post_observer = saved_up_;
    sent.clear();
    port_fixture::TearDown();
  }
  decltype(send_packet_observer) saved_send_ = nullptr;
  decltype(out_post_observer) saved_up_ = nullptr;
};

TEST_F(end_report_leg, bye_after_silence_is_answered_mailed_and_reported) {
  call_port& a = new_leg("bye-a@x");
  call_port& b = new_leg("bye-b@x");
  a.local_party = name_addr(str("<sip:41@x>;tag=l"));
  a.remote_party = name_addr(str("<sip:42@y>;tag=r"));
  a.rx_packets = 10;
  a.rtp_destinations = {b.port_index};
  a.rtcp_bye_pending = true;
  b.last_media_time = now_ns() - 12345ull * 1000000 - 100000;
  posted_up.clear();
  a.receive_bye(bye());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].status, 200);
  EXPECT_EQ(sent[0].port, a.port_index);
  EXPECT_EQ(s(a.disconnect_reason_code), "AN");
  EXPECT_FALSE(a.rtcp_bye_pending);
  ASSERT_EQ(up_kinds(), (std::vector<int32_t>{soap_kind_admin_email, soap_kind::hangup}));
  EXPECT_NE(text(posted_up[0]).find("did not receive media for 12.3 s."), std::string::npos);
  auto hangup = payload_fields(soap_outer(posted_up[1]).second);
  std::string report;
  for (const auto& [tag, value] : hangup)
    if (tag == soap_tag::quality_report) report = value;
  EXPECT_EQ(report.rfind("VQSessionReport: CallTerm\r\nLocalMetrics:\r\n", 0), 0u);
  EXPECT_NE(report.find("CallID:bye-a@x\r\n"), std::string::npos);
  EXPECT_NE(report.find("x-SIPterm:SDC=OK SDR=AN\r\n"), std::string::npos);

  // The other leg freed: no mail, the BYE is still answered and reported.
  b.clear();
  posted_up.clear();
  a.receive_bye(bye());
  EXPECT_EQ(up_kinds(), (std::vector<int32_t>{soap_kind::hangup}));
}

TEST_F(end_report_leg, quality_report_reads_the_leg) {
  call_port& a = new_leg("vq@x");
  a.local_party = name_addr(str("<sip:41@x>;tag=l"));
  a.remote_party = name_addr(str("<sip:42@y>;tag=r"));
  a.payload_map.set(0, default_codec_of_payload_type(0));
  a.tx_codec = default_codec_of_payload_type(0);
  a.packet_size = 20;
  a.tx_payload_size = 160;
  a.rtp_dest = ip_endpoint(parse_ip_adr(str("192.0.2.5")), 40002);
  a.local_ssrc = str("\x01\x02\x0a\xff", 4);
  a.remote_ssrc = str("\xde\xad\xbe\xef", 4);
  // The leg's own VoIP metrics block (MOS 4.2 and 3.8, 64 ms round trip)
  // and the peer's (loss rate 128, a jitter buffer, RERL 20, no MOS).
  str local("\x07\x00\x00\x08\xde\xad\xbe\xef", 8);
  for (int i = 8; i < 36; i++) local.append_char(0);
  local.set_at(17, 64), local.set_at(20, 127), local.set_at(21, 127), local.set_at(22, 127);
  local.set_at(23, 16), local.set_at(26, 42), local.set_at(27, 38);
  str remote = local;
  remote.set_at(8, static_cast<char>(128)), remote.set_at(22, 20), remote.set_at(26, 127);
  remote.set_at(28, 0x23), remote.set_at(31, 40);
  a.xr_local_metrics = local;
  a.xr_remote_metrics = remote;
  a.xr_stats.jitter = 20;  // 2.5 ms at 8 kHz: IAJ 3
  a.rtcp_remote_jitter = 77;
  a.callee_user_agent = str("Phone/2");
  a.connect_time = now_ns() - 65ull * 1000000000;
  a.incoming = false;
  a.progress_state = str("RG");
  const std::string report = text(a.vq_session_report());
  for (const char* line : {"CallID:vq@x\r\n", "FromID:<sip:42@y>;tag=r\r\n", "ToID:<sip:41@x>;tag=l\r\n",
                           "SessionDesc:PT=0 PD=PCMU SR=8000 FD=20 FO=160 FPP=1 PPS=50 PLC=3\r\n",
                           "RemoteAddr:IP=192.0.2.5 PORT=40002 SSRC=0xdeadbeef\r\n", "x-SIPmetrics:SVA=RG\r\n",
                           "x-SIPterm:",
                           "PacketLoss:NLR=0.0 JDR=0.0\r\nBurstGapLoss:BLD=0.0 BD=0 GLD=0.0 GD=0 GMIN=16\r\n"
                           "Delay:RTD=64 ESD=0 IAJ=3\r\nQualityEst:MOSLQ=4.2 MOSCQ=3.8\r\nRemoteMetrics:\r\n"
                           "JitterBuffer:JBA=2 JBR=3 JBN=40 JBM=0 JBX=0\r\nPacketLoss:NLR=50.2 JDR=0.0\r\n"
                           "BurstGapLoss:BLD=0.0 BD=0 GLD=0.0 GD=0 GMIN=16\r\nDelay:RTD=64 ESD=0 IAJ=77\r\n"
                           "Signal:RERL=20\r\nx-UserAgent:Phone/2\r\n",
                           "Timestamps:START="})
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  EXPECT_NE(report.find("SSRC=0x01020aff"), std::string::npos);
  a.incoming = true;
  EXPECT_EQ(text(a.vq_session_report()).find("x-SIPmetrics:"), std::string::npos);

  a.record_talk_time();
  EXPECT_GE(a.talk_time_ms, 65000);
  EXPECT_LT(a.talk_time_ms, 70000);
}

}  // namespace end_report_test
