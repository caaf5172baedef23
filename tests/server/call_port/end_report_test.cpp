// A BYE received on a call leg, on doubles of the leg and of the leg it is
// linked to: the answer, the mail about lost media, the reports.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/run_mutexes.h"
#include "server/call_port/end_report.h"

namespace end_report_test {

std::string s(const str& v) { return std::string(v.data(), static_cast<size_t>(v.length())); }

std::vector<sip_message> sent;

struct leg_double {
  int32_t port_number = 7;
  int32_t log_domain = 0;
  name_addr local_party = name_addr(str("<sip:41@x>;tag=l"));
  name_addr remote_party = name_addr(str("<sip:42@y>;tag=r"));
  bool rtp_received = true;
  std::set<int32_t> linked_ports{8};
  uint64_t last_rtp_time = 0;
  sdp local_sdp = sdp(str(""));
  sdp remote_sdp = sdp(str(""));
  str termination_code;
  leg_double* other = nullptr;
  std::vector<std::string> actions;
  std::vector<std::string> mails;

  leg_double* linked_leg(int32_t number) { return other && other->port_number == number ? other : nullptr; }
  leg_media_summary media_summary() {
    leg_media_summary m;
    m.address = str::str_int(port_number);
    return m;
  }
  void mail_administrator(const str& type, const str& subject, const str& body) {
    mails.push_back(s(type) + "|" + s(subject) + "|" + s(body));
  }
  void set_response_contact(sip_message&, sip_message&) {}
  void set_response_transport(sip_message&) {}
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
      {"5000 ms", 5000, true, 1, false},   {"5001 ms", 5001, true, 1, true},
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
    other.port_number = 8;
    leg.other = &other;
    leg.rtp_received = r.had_media;
    leg.linked_ports.clear();
    for (int i = 0; i < r.linked; i++) leg.linked_ports.insert(8 + i);
    // A small margin so that the elapsed time measured inside stays in the same whole millisecond.
    if (r.silence_ms >= 0) other.last_rtp_time = now_ns() - static_cast<uint64_t>(r.silence_ms) * 1000000 - 100000;
    sip_message b = bye();
    receive_bye_on(leg, b);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].status, 200);
    EXPECT_EQ(leg.actions, (std::vector<std::string>{"RTCP BYE Call Disconnected", "hangup bye"}));
    EXPECT_EQ(s(leg.termination_code), "AN");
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

}  // namespace end_report_test
