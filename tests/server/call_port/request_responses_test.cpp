// Responses to a leg's own requests (first ringing, the audit outcome, the
// matching of the open request, the next nonce), the ring, CANCEL and ACK
// time-outs on the SIP timer queue, and the set-up and disconnect items of
// the session report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/timer.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/transport/response_routing.h"
#include "server/trunks/trunk_lookup.h"
#include "tests/server/call_port/leg_fixture.h"
#include "tests/server/server_standins.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"
#include "tests/support/payload_fields.h"
#include "tests/support/test_util.h"
#include "bus/call_event_tags.h"
#include "tests/server/call_port/session_item_rows.h"

namespace {

using server_test::calls_of;

std::vector<std::string> actions;
void record_action(int32_t port, const str& action) {
  actions.push_back(std::to_string(port) + " " + to_std(action));
}
std::vector<sip_message> requests;
// The requests among the messages that reach the send path.
void record_request(const sip_message& m) {
  if (m.is_request) requests.push_back(m);
}

class LegResponses : public leg_fixture {
 protected:
  void SetUp() override {
    leg_fixture::SetUp();
    actions.clear();
    call_port_action_observer = record_action;
    send_packet_observer = record_request;
    requests.clear();
    leg = call_port_at(9);
    leg->port_index = 9;
    leg->call_id = str("call-9@test");
    leg->local_party.set(str("\"Alice\" <sip:alice@example.com>;tag=a1"));
    leg->remote_party.set(str("<sip:bob@example.com>;tag=b1"));
    leg->dialog_records[str()] = dialog_record{false, {name_addr(str("<sip:bob@192.0.2.30>"))}};
    trunk_table_find_or_add(str("7"));  // the trunk the legs' counters belong to
  }
  void TearDown() override {
    call_port_action_observer = nullptr;
    trunk_table.erase(str("7"));
    leg_fixture::TearDown();
  }
  // A request of the leg, as the request sender keeps it.
  sip_message request(const str& method, uint32_t cseq) {
    sip_message m(method, leg->local_party, leg->remote_party, leg->call_id, method);
    m.cseq = cseq;
    return m;
  }
  sip_message response(int32_t code, const sip_message& to) {
    sip_message r(code, str("Reason"), to);
    r.port = 9;
    return r;
  }
  int count_lines(const std::string& text) {
    int n = 0;
    for (const std::string& t : capture.texts()) n += t == text;
    return n;
  }
  call_port* leg = nullptr;
  log_capture capture{9};
  log_levels levels{{log_cat_media, log_cat_sip}, 9};
};

TEST_F(LegResponses, FirstRingingMeasuresPostDialDelayOnce) {
  leg->trunk_id = str("7");
  increase_service_access_fail_count(str("7"));
  increase_service_access_fail_count(str("7"));
  increase_service_access_fail_count(str("7"));
  leg->last_invite = request(method_invite, 1);
  leg->progress_state = str("NR");
  leg->invite_time = now_ns() - 2350000000ull;
  leg->failed_requests = 5;
  static std::vector<str> ups;
  ups.clear();
  out_post_observer = [](const str& m) { ups.push_back(m); };
  leg->invite_outstanding = true;
  sip_message progress = response(183, leg->last_invite);
  leg->on_response(progress);
  EXPECT_EQ(to_std(leg->progress_state), "RG");
  EXPECT_GE(leg->post_dial_delay, 2350);
  EXPECT_LT(leg->post_dial_delay, 2450);
  EXPECT_EQ(leg->trunk_fail_count, 3);
  EXPECT_EQ(get_service_access_fail_count(str("7")), 0);
  EXPECT_EQ(leg->failed_requests, 0);
  const int32_t delay = leg->post_dial_delay;
  leg->invite_time = now_ns() - 9000000000ull;
  sip_message ok = response(200, leg->last_invite);
  leg->on_response(ok);
  EXPECT_EQ(leg->post_dial_delay, delay);
  EXPECT_EQ(to_std(leg->session_setup_metrics()), "SVA=RG SRD=" + std::to_string(delay) + " SFC=3");
  // Both went to the INVITE's own processing: reported up, ringing noted,
  // the answer connected the leg.
  std::vector<std::string> reported;
  for (const str& m : ups) {
    auto [kind, payload] = soap_outer(m);
    if (kind != soap_kind::call_response) continue;
    for (const auto& [tag, value] : payload_fields(payload))
      if (tag == soap_tag::code) reported.push_back(value);
  }
  EXPECT_EQ(reported, (std::vector<std::string>{"183", "200"}));
  EXPECT_TRUE(leg->early_dialog);
  EXPECT_NE(leg->connect_time, 0u);
  EXPECT_FALSE(leg->invite_outstanding);
  EXPECT_TRUE(leg->last_invite.method.empty());
  EXPECT_EQ(count_lines("Port 9: Clear last INVITE"), 1);
}

TEST_F(LegResponses, AuditOutcome) {
  struct row {
    int code;
    bool local;
    bool alive;
  } rows[] = {{200, false, true}, {100, false, true}, {403, false, true}, {481, false, false},
              {408, false, false}, {404, false, false}, {480, false, false}, {200, true, false}};
  // Answered: the peer's tag has its dialog, which the BYE follows.
  leg->dialog_records[str("b1")] = dialog_record{true, {name_addr(str("<sip:bob@192.0.2.30>"))}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.code);
    actions.clear();
    requests.clear();
    server_test::calls.clear();
    leg->hangup_sent = false;
    leg->end_reason = str();
    leg->connect_time = 1;  // answered: the hang-up is a BYE
    leg->audit_pending = true;
    leg->last_media_time = 0;
    leg->rtp_timeout = 30;
    leg->rx_packets = 1500;
    leg->tx_packets = 1498;
    leg->last_request = request(method_info, 4);
    sip_message answer = response(r.code, leg->last_request);
    answer.no_rx_log = r.local;
    leg->on_response(answer);
    if (r.alive) {
      EXPECT_FALSE(leg->hangup_sent);
      EXPECT_FALSE(leg->audit_pending);
      EXPECT_GT(leg->last_media_time, 0u);
      EXPECT_TRUE(calls_of("out_admin_email").empty());
    } else {
      EXPECT_TRUE(leg->audit_pending);
      EXPECT_TRUE(leg->hangup_sent);
      EXPECT_EQ(to_std(leg->end_reason), "oneway");
      ASSERT_FALSE(requests.empty());
      EXPECT_EQ(to_std(requests.back().method), "BYE");
      EXPECT_EQ(to_std(requests.back().get_header(str("Reason"), str())), "Preemption;cause=3;text=\"Media Timeout\"");
      EXPECT_EQ(to_std(leg->reason_header), "Preemption;cause=3;text=\"Media Timeout\"");
      const auto mails = calls_of("out_admin_email");
      ASSERT_EQ(mails.size(), 1u);
      EXPECT_EQ(mails[0].arguments[1], "email_rtp_timeout");
      EXPECT_EQ(mails[0].arguments[2], "RTP timeout");
      EXPECT_EQ(mails[0].arguments[3],
                "The call between sip:alice@example.com and sip:bob@example.com has been disconnected because of "
                "media timeout (30 seconds), 1500/1498 packets have been received/sent\r\n");
    }
  }
}

TEST_F(LegResponses, MatchingTheOpenRequest) {
  // A 200 to a BYE while an INVITE is open clears the BYE only.
  leg->last_invite = request(method_invite, 1);
  leg->last_request = request(method_bye, 2);
  sip_message bye_ok = response(200, leg->last_request);
  leg->on_response(bye_ok);
  EXPECT_TRUE(leg->last_request.method.empty());
  EXPECT_FALSE(leg->last_invite.method.empty());
  EXPECT_EQ(count_lines("Port 9: Clear last request"), 1);
  // A 100 to an INFO empties it without the stop; the 200 then matches nothing.
  leg->last_request = request(method_info, 3);
  sip_message trying = response(100, leg->last_request);
  sip_message info_ok = response(200, leg->last_request);
  leg->on_response(trying);
  EXPECT_TRUE(leg->last_request.method.empty());
  leg->on_response(info_ok);
  EXPECT_EQ(count_lines("Port 9: Response does not correspond to open request"), 1);
  EXPECT_EQ(count_lines("Port 9: Clear last request"), 1);
}

TEST_F(LegResponses, NextNonce) {
  leg->last_request = request(method_info, 3);
  sip_message ok = response(200, leg->last_request);
  ok.add_header(str("Authentication-Info"), str("qop=auth, NextNonce=\"abc,def\", rspauth=\"x\""));
  leg->on_response(ok);
  EXPECT_EQ(to_std(leg->next_nonce), "abc,def");
  sip_message other = response(200, leg->last_request);
  other.add_header(str("Authentication-Info"), str("qop=auth"));
  leg->on_response(other);
  EXPECT_EQ(to_std(leg->next_nonce), "abc,def");
}

TEST_F(LegResponses, CancelThatTimesOutEndsTheInvite) {
  std::vector<sip_message> routed;
  static std::vector<sip_message>* seen = nullptr;
  seen = &routed;
  travel_backward_observer = [](const sip_message& r) { seen->push_back(r); };
  leg->last_invite = request(method_invite, 1);
  leg->last_request = request(method_cancel, 1);
  sip_message timeout = response(408, leg->last_request);
  timeout.no_rx_log = true;
  leg->on_response(timeout);
  travel_backward_observer = nullptr;
  ASSERT_EQ(routed.size(), 1u);
  EXPECT_EQ(routed[0].status, 408);
  EXPECT_EQ(to_std(routed[0].reason), "Request Timeout");
  EXPECT_EQ(to_std(routed[0].cseq_method), "INVITE");
  EXPECT_TRUE(routed[0].no_rx_log);
  EXPECT_TRUE(actions.empty());  // it stops there
  EXPECT_FALSE(leg->hangup_sent);
}

TEST_F(LegResponses, CancelOfAnUnansweredInvite) {
  leg->trunk_id = str("7");
  leg->post_dial_delay = -1;
  leg->invite_outstanding = false;
  leg->send_cancel();
  EXPECT_EQ(get_service_access_fail_count(str("7")), 1);
  EXPECT_TRUE(actions.empty());
  leg->invite_outstanding = true;
  leg->cancel_elsewhere = true;
  leg->send_cancel();
  EXPECT_EQ(get_service_access_fail_count(str("7")), 2);
  EXPECT_TRUE(actions.empty());
  ASSERT_EQ(requests.size(), 1u);
  const sip_message& cancel = requests[0];
  EXPECT_EQ(cancel.port, 9);
  EXPECT_EQ(to_std(uri(cancel.request_uri).to_string()), "sip:bob@192.0.2.30");  // along the INVITE's first route
  EXPECT_EQ(to_std(cancel.cseq_method), "CANCEL");
  EXPECT_EQ(to_std(cancel.call_id), "call-9@test");
  EXPECT_TRUE(cancel.invite_branch);
  EXPECT_EQ(to_std(cancel.get_header(str("Reason"), str())), "SIP;cause=200;text=\"Call completed elsewhere\"");
  EXPECT_TRUE(sip_message(cancel).to.tag().empty());
  // One that rang does not count.
  leg->post_dial_delay = 120;
  leg->send_cancel();
  EXPECT_EQ(get_service_access_fail_count(str("7")), 2);
}

}  // namespace

namespace {

TEST_F(LegResponses, RingTimeoutOnTheTimer) {
  // An outgoing INVITE still ringing: the time-out cancels it.
  leg->invite_outstanding = true;
  leg->ring_timer.callback(sip_timer_queue, 30000000000ll, callback_argument(&call_port::ring_timeout, 9));
  sip_timer_queue.next();
  EXPECT_TRUE(leg->hangup_sent);
  EXPECT_EQ(to_std(leg->end_reason), "timeout");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(to_std(requests[0].method), "CANCEL");
  actions.clear();
  call_port::ring_timeout(1024);
  call_port::ring_timeout(-1);
  EXPECT_TRUE(actions.empty());
}

TEST_F(LegResponses, AckTimeoutOnTheTimerEndsTheLeg) {
  timer t;
  t.callback(sip_timer_queue, 1000000ll, callback_argument(&call_port::ack_no_ok_timeout, 9));
  sip_timer_queue.next();
  const auto hangups = calls_of("out_hangup");
  ASSERT_EQ(hangups.size(), 1u);
  EXPECT_EQ(hangups[0].arguments[0], "9");
  EXPECT_EQ(hangups[0].arguments[1], "timeout");
  EXPECT_TRUE(leg->is_free());
}

TEST_F(LegResponses, SessionReportItems) {
  for (const session_item_row& r : session_item_rows) {
    SCOPED_TRACE(r.name);
    leg->incoming = r.incoming;
    leg->progress_state = str(r.progress);
    leg->post_dial_delay = r.pdd;
    leg->trunk_fail_count = r.fails;
    leg->end_reason = str(r.end);
    leg->disconnect_delay_ms = r.sdd;
    leg->disconnect_reason_code = str(r.sdr);
    EXPECT_EQ(to_std(leg->session_setup_metrics()), r.setup);
    EXPECT_EQ(to_std(leg->session_end_metrics()), r.term);
    EXPECT_EQ(to_std(leg->get_end_reason()), r.end);
  }
  leg->bye_time = now_ns() - 40000000ull;
  leg->measure_disconnect_delay();
  EXPECT_GE(leg->disconnect_delay_ms, 40);
  EXPECT_LT(leg->disconnect_delay_ms, 140);
  leg->bye_time = 0;
  leg->disconnect_delay_ms = -1;
  leg->measure_disconnect_delay();
  EXPECT_EQ(leg->disconnect_delay_ms, -1);
  leg->reset_session_metrics();
  EXPECT_EQ(leg->post_dial_delay, -1);
  EXPECT_EQ(leg->trunk_fail_count, -1);
  EXPECT_TRUE(leg->progress_state.empty());
  EXPECT_TRUE(leg->disconnect_reason_code.empty());
}

}  // namespace
