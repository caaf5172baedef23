// Pending packets: retransmission schedule and time-out, the matching of
// received packets (repetitions, answers, late answers), the table's upkeep.
#include <gtest/gtest.h>

#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"
#include "server/transport/branch_id.h"
#include "server/transport/send_path.h"
#include "tests/server/transport/transport_fixture.h"

namespace {

using namespace transport_test;

class PendingPacketTest : public transport_fixture {};

// Gaps of the retransmission timer after each transmission, in ms, until
// the transaction time-out would come first, then the time-out itself.
struct schedule_case {
  const char* method;
  std::vector<int64_t> gaps;  // RFC 3261 timers A/E: T1 doubling, capped at T2 but for INVITE
  size_t transmissions;       // before the 408 at 64 * T1
};

TEST_F(PendingPacketTest, UnansweredRequestIsResentOnScheduleThenTimesOutWith408) {
  const schedule_case cases[] = {
      {"INVITE", {500, 1000, 2000, 4000, 8000, 16000}, 7},
      {"OPTIONS", {500, 1000, 2000, 4000, 4000, 4000, 4000, 4000, 4000, 4000}, 11},
      {"BYE", {500, 1000, 2000, 4000, 4000, 4000, 4000, 4000, 4000, 4000}, 11},
  };
  for (const schedule_case& c : cases) {
    SCOPED_TRACE(c.method);
    clear_transport_state();
    up_messages.clear();
    routed_back.clear();
    uint64_t armed_after = now_ns();
    send_packet(request(c.method));
    pending_packet* p = newest();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(up_messages.size(), 1u);
    // Every gap is a multiple of 500 ms; the arming itself may take a while
    // on a busy machine, which only adds to the measured time.
    int64_t timeout = due_after_ms(p->timeout_timer, armed_after);
    EXPECT_GE(timeout, 32000);
    EXPECT_LT(timeout, 32500);
    int64_t elapsed = 0;
    std::vector<int64_t> gaps;
    while (p->retransmit_timer.is_armed()) {
      int64_t gap = due_after_ms(p->retransmit_timer, armed_after) / 500 * 500;
      if (elapsed + gap >= 32000) break;  // the time-out comes first
      gaps.push_back(gap);
      elapsed += gap;
      armed_after = now_ns();
      fire(p->retransmit_timer);
    }
    EXPECT_EQ(gaps, c.gaps);
    EXPECT_EQ(up_messages.size(), c.transmissions);
    for (const up_message& m : up_messages.all()) EXPECT_EQ(start_line(m), start_line(up_messages.all()[0]));
    EXPECT_TRUE(routed_back.empty());
    fire(p->timeout_timer);
    ASSERT_EQ(routed_back.size(), 1u);
    EXPECT_EQ(routed_back[0].status, 408);
    EXPECT_EQ(s(routed_back[0].reason), "Request Timeout");
    EXPECT_TRUE(routed_back[0].no_rx_log);
    EXPECT_FALSE(p->retransmit_timer.is_armed());
    EXPECT_EQ(up_messages.size(), c.transmissions);  // nothing more after the time-out
  }
}

TEST_F(PendingPacketTest, ReliableTransportAndAckAreNotRetransmitted) {
  send_packet(request("OPTIONS", "call-tcp", "tcp 192.0.2.10 5060"));
  EXPECT_FALSE(newest("call-tcp")->retransmit_timer.is_armed());
  send_packet(request("ACK", "call-ack"));
  EXPECT_FALSE(newest("call-ack")->retransmit_timer.is_armed());
  fire(newest("call-ack")->timeout_timer);
  EXPECT_TRUE(routed_back.empty());  // an ACK has no answer to miss
}

TEST_F(PendingPacketTest, ProvisionalAnswersStopRetransmissionAndOnly180UpIsRouted) {
  struct row {
    int status;
    bool absorbed;
    bool answered;
  } rows[] = {{100, true, false}, {179, true, false}, {180, false, false},
              {183, false, false}, {200, false, true}, {486, false, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.status);
    clear_transport_state();
    send_packet(request("INVITE"));
    pending_packet* p = newest();
    ASSERT_TRUE(p->retransmit_timer.is_armed());
    sip_message m = answer(*p, r.status);
    EXPECT_EQ(message_repetition(m), r.absorbed);
    EXPECT_FALSE(p->retransmit_timer.is_armed());
    EXPECT_EQ(p->answered, r.answered);
  }
}

// A provisional answer means the far end is at work (a phone rings): the
// INVITE no longer times out after 32 s, which would end every call ringing
// longer with a 408 while the phone goes on ringing; it waits for its final
// answer, which is still acknowledged in its transaction. Without any
// provisional answer, or once the record is as old as any record may be,
// the time-out still ends it.
TEST_F(PendingPacketTest, ARingingInviteWaitsForItsFinalAnswer) {
  struct row {
    const char* name;
    int provisional;  // 0: none
    int64_t age_s;    // how old the record is when its time-out fires
    bool timed_out;
  } rows[] = {{"ringing", 180, 32, false},
              {"trying", 100, 32, false},
              {"no answer", 0, 32, true},
              {"ringing for the longest age", 180, pending_packet_max_age_s + 1, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    clear_transport_state();
    routed_back.clear();
    add_known_callid(str("call-1@example"), str("a1"));
    send_packet(request("INVITE"));
    pending_packet_ref invite(newest());
    if (r.provisional != 0) {
      sip_message ringing = answer(*invite.get(), r.provisional, "Ringing");
      message_repetition(ringing);
    }
    invite.get()->created_ns = now_ns() - static_cast<uint64_t>(r.age_s) * 1000000000;
    fire(invite.get()->timeout_timer);
    ASSERT_EQ(routed_back.size(), r.timed_out ? 1u : 0u);
    if (r.timed_out) {
      EXPECT_EQ(routed_back[0].status, 408);
      continue;
    }
    EXPECT_TRUE(invite.get()->timeout_timer.is_armed());
    EXPECT_EQ(newest(), invite.get());
    fire(invite.get()->timeout_timer);  // and again: still waiting
    EXPECT_TRUE(routed_back.empty());
    // The phone gives up at last: its failure is acknowledged in the
    // INVITE's transaction, and the next time-out lets the record go.
    up_messages.clear();
    sip_message busy = answer(*invite.get(), 486, "Busy Here");
    EXPECT_FALSE(message_repetition(busy));
    EXPECT_TRUE(acknowledge_invite_failure(busy));
    ASSERT_EQ(up_messages.size(), 1u);
    EXPECT_EQ(s(via_parameter(t(header(up_messages[0], "Via")), str("branch"))),
              s(via_parameter(invite.get()->message.via[0], str("branch"))));
    fire(invite.get()->timeout_timer);
    EXPECT_TRUE(routed_back.empty());
    EXPECT_FALSE(invite.get()->timeout_timer.is_armed());
  }
}

TEST_F(PendingPacketTest, FinalAnswerMeansNo408AtTimeOut) {
  send_packet(request("REGISTER"));
  pending_packet* p = newest();
  sip_message ok = answer(*p, 200, "OK");
  EXPECT_FALSE(message_repetition(ok));
  pending_packet_ref keep(p);
  fire(p->timeout_timer);
  EXPECT_TRUE(routed_back.empty());
  EXPECT_TRUE(pending_packets.empty());
}

TEST_F(PendingPacketTest, AnswerWithOtherFromTagIsNeverMatched) {
  send_packet(request("INVITE"));
  pending_packet* p = newest();
  sip_message m = answer(*p, 100);
  m.from.set_tag(str("someone-else"));
  EXPECT_FALSE(message_repetition(m));
  EXPECT_TRUE(p->retransmit_timer.is_armed());
}

TEST_F(PendingPacketTest, LateFailureToOlderInviteIsAckedWithItsNumberAndBranch) {
  add_known_callid(str("call-1@example"), str("a1"));
  send_packet(request("INVITE"));
  pending_packet* first = newest();
  sip_message first_invite = first->message;
  send_packet(request("INVITE"));  // e.g. after a challenge answer: a higher CSeq
  ASSERT_GT(newest()->message.cseq, first_invite.cseq);
  up_messages.clear();
  sip_message busy(486, str("Busy Here"), first_invite);
  busy.to.set_tag(str("b1"));
  EXPECT_TRUE(message_repetition(busy));
  ASSERT_EQ(up_messages.size(), 1u);
  EXPECT_EQ(start_line(up_messages[0]), "ACK sip:bob@192.0.2.10 SIP/2.0");
  EXPECT_EQ(header(up_messages[0], "CSeq"), std::to_string(first_invite.cseq) + " ACK");
  // The ACK of a failure belongs to the INVITE's transaction: same branch.
  EXPECT_EQ(s(via_parameter(t(header(up_messages[0], "Via")), str("branch"))),
            s(via_parameter(first_invite.via[0], str("branch"))));
}

// The ACK of a failure answer belongs to the INVITE's transaction (RFC 3261
// 17.1.1.3): the INVITE's Request-URI, route, CSeq number and branch, the
// answer's To, the INVITE's destination.
TEST_F(PendingPacketTest, FailureAnswerIsAckedInTheInvitesTransaction) {
  add_known_callid(str("call-1@example"), str("a1"));
  sip_message invite = request("INVITE", "call-1@example", "udp 192.0.2.10 5062");
  invite.route.emplace_back(str("<sip:proxy.example.com;lr>"));
  send_packet(invite);
  pending_packet* p = newest();
  const sip_message sent_invite = p->message;
  const std::string invite_route = header(up_messages[0], "Route");
  ASSERT_FALSE(invite_route.empty());
  up_messages.clear();
  sip_message busy = answer(*p, 486, "Busy Here");
  EXPECT_TRUE(acknowledge_invite_failure(busy));
  ASSERT_EQ(up_messages.size(), 1u);
  const up_message& ack = up_messages[0];
  EXPECT_EQ(start_line(ack), "ACK sip:bob@192.0.2.10 SIP/2.0");
  EXPECT_EQ(header(ack, "Route"), invite_route);
  EXPECT_EQ(header(ack, "CSeq"), std::to_string(sent_invite.cseq) + " ACK");
  EXPECT_NE(header(ack, "To").find("tag=b1"), std::string::npos);
  EXPECT_EQ(s(via_parameter(t(header(ack, "Via")), str("branch"))),
            s(via_parameter(sent_invite.via[0], str("branch"))));
  pending_packet* sent_ack = newest();
  EXPECT_EQ(s(sent_ack->message.method), "ACK");
  EXPECT_EQ(s(sent_ack->address.to_string()), s(p->address.to_string()));
  // Nothing to acknowledge: no INVITE of that number, or no failure.
  sip_message other = busy;
  other.cseq++;
  EXPECT_FALSE(acknowledge_invite_failure(other));
  sip_message ringing = answer(*p, 180, "Ringing");
  EXPECT_FALSE(acknowledge_invite_failure(ringing));
  EXPECT_EQ(up_messages.size(), 1u);
}

// The same for a call leg's own INVITE, where an early answer of the far
// end (a fork that rang) has given the dialog a target of its own: the
// failure's ACK still goes the INVITE's way, not to that target.
TEST_F(PendingPacketTest, LegAcksAFailureInItsInvitesTransaction) {
  call_port* leg = call_port_at(9);
  leg->port_index = 9;
  leg->call_id = str("call-9@example");
  leg->local_party.set(str("<sip:alice@example.com>;tag=a1"));
  leg->remote_party.set(str("<sip:bob@example.com>"));
  leg->dialog_records[str()] = dialog_record{false, {name_addr(str("<sip:bob@192.0.2.10>"))}};
  leg->outbound_proxy = str("sip:loopback");  // a ready destination: 127.0.0.1:5060
  leg->invite_outstanding = true;
  add_known_callid(str("call-9@example"), str("a1"));
  sip_message invite(method_invite, leg->local_party, leg->remote_party, leg->call_id, method_invite);
  leg->send_request(invite);
  pending_packet* sent = newest("call-9@example");
  ASSERT_NE(sent, nullptr);
  const sip_message sent_invite = sent->message;
  ASSERT_EQ(s(sent_invite.method), "INVITE");
  for (int code : {180, 486}) {
    sip_message answer_of_fork(code, str("Reason"), sent_invite);
    answer_of_fork.to.set_tag(str("b1"));
    if (code == 180) answer_of_fork.contact.emplace_back(str("<sip:bob@192.0.2.99:5099>"));
    answer_of_fork.port = 9;
    up_messages.clear();
    leg->on_response(answer_of_fork);
  }
  std::vector<up_message> acks;
  for (const up_message& m : up_messages.all())
    if (start_line(m).rfind("ACK ", 0) == 0) acks.push_back(m);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(start_line(acks[0]), "ACK sip:bob@192.0.2.10 SIP/2.0");
  EXPECT_EQ(header(acks[0], "CSeq"), std::to_string(sent_invite.cseq) + " ACK");
  EXPECT_NE(header(acks[0], "To").find("tag=b1"), std::string::npos);
  EXPECT_EQ(s(via_parameter(t(header(acks[0], "Via")), str("branch"))),
            s(via_parameter(sent_invite.via[0], str("branch"))));
  EXPECT_EQ(s(newest("call-9@example")->address.to_string()), s(sent->address.to_string()));
}

TEST_F(PendingPacketTest, LateNonInviteAnswerIsDroppedWithoutAck) {
  add_known_callid(str("call-1@example"), str("a1"));
  send_packet(request("INFO"));
  sip_message old_info = newest()->message;
  send_packet(request("INFO"));
  up_messages.clear();
  sip_message late(200, str("OK"), old_info);
  EXPECT_TRUE(message_repetition(late));
  EXPECT_TRUE(up_messages.empty());
}

// A 2xx that comes after the server side has given its INVITE up would
// leave a call standing at the far end: ACK it, then hang up with BYE.
TEST_F(PendingPacketTest, Late2xxIsAckedThenEndedWithBye) {
  enum class ending { older_cseq, cancelled, timed_out, failed_first };
  for (ending e : {ending::older_cseq, ending::cancelled, ending::timed_out, ending::failed_first}) {
    SCOPED_TRACE(static_cast<int>(e));
    clear_transport_state();
    add_known_callid(str("call-1@example"), str("a1"));
    send_packet(request("INVITE"));
    pending_packet_ref invite(newest());
    sip_message invite_message = invite.get()->message;
    switch (e) {
      case ending::older_cseq: send_packet(request("INVITE")); break;
      case ending::cancelled: send_packet(request("CANCEL")); break;
      case ending::timed_out: fire(invite.get()->timeout_timer); break;
      case ending::failed_first: {
        sip_message terminated = answer(*invite.get(), 487, "Request Terminated");
        message_repetition(terminated);
        break;
      }
    }
    up_messages.clear();
    sip_message ok(200, str("OK"), invite_message);
    ok.to.set_tag(str("b1"));
    ok.contact.emplace_back(str("<sip:bob@192.0.2.20:5070>"));
    EXPECT_TRUE(message_repetition(ok));
    ASSERT_EQ(up_messages.size(), 2u);
    EXPECT_EQ(start_line(up_messages[0]), "ACK sip:bob@192.0.2.20:5070 SIP/2.0");
    EXPECT_EQ(header(up_messages[0], "CSeq"), std::to_string(invite_message.cseq) + " ACK");
    EXPECT_NE(header(up_messages[0], "To").find("tag=b1"), std::string::npos);
    // The ACK of a 2xx is a transaction of its own.
    EXPECT_NE(s(via_parameter(t(header(up_messages[0], "Via")), str("branch"))),
              s(via_parameter(invite_message.via[0], str("branch"))));
    EXPECT_EQ(start_line(up_messages[1]), "BYE sip:bob@192.0.2.20:5070 SIP/2.0");
    std::string bye_cseq = header(up_messages[1], "CSeq");
    EXPECT_GT(std::stoul(bye_cseq), invite_message.cseq);
    EXPECT_NE(header(up_messages[1], "To").find("tag=b1"), std::string::npos);
  }
}

TEST_F(PendingPacketTest, Late2xxOfForgottenDialogStillGetsByeAboveInviteNumber) {
  send_packet(request("INVITE"));  // no dialog entry: a random number
  pending_packet_ref invite(newest());
  fire(invite.get()->timeout_timer);
  up_messages.clear();
  sip_message ok = answer(*invite.get(), 200, "OK");
  EXPECT_TRUE(message_repetition(ok));
  ASSERT_EQ(up_messages.size(), 2u);
  EXPECT_EQ(std::stoul(header(up_messages[1], "CSeq")), invite.get()->message.cseq + 1);
  EXPECT_TRUE(known_callids.empty());  // the entry made for the BYE is gone again
}

TEST_F(PendingPacketTest, Repeated2xxMakesThePendingAckGoAgain) {
  add_known_callid(str("call-1@example"), str("a1"));
  send_packet(request("INVITE"));
  pending_packet* invite = newest();
  sip_message ok = answer(*invite, 200, "OK");
  EXPECT_FALSE(message_repetition(ok));  // the first 200 is routed to the leg
  sip_message ack = request("ACK");
  ack.to = ok.to;
  send_packet(ack);
  up_messages.clear();
  EXPECT_TRUE(message_repetition(ok));
  ASSERT_EQ(up_messages.size(), 1u);
  EXPECT_EQ(start_line(up_messages[0]).substr(0, 4), "ACK ");
}

TEST_F(PendingPacketTest, RepeatedRequestIsAnsweredOnlyOnceItsAnswerStoppedRepeating) {
  sip_message invite = request("INVITE");
  invite.via.push_back(str("SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bK-x;received=192.0.2.10"));
  invite.cseq = 5;
  sip_message ok(200, str("OK"), invite);
  ok.to.set_tag(str("b1"));
  send_packet(ok);
  pending_packet* p = newest();
  ASSERT_TRUE(p->retransmit_timer.is_armed());
  up_messages.clear();
  EXPECT_FALSE(message_repetition(invite));  // still repeating: the leg sees it
  EXPECT_TRUE(up_messages.empty());
  p->retransmit_timer.clear();
  EXPECT_TRUE(message_repetition(invite));
  EXPECT_EQ(up_messages.size(), 1u);  // the 200 once more
  sip_message ack = request("ACK");
  ack.cseq = 5;
  EXPECT_FALSE(message_repetition(ack));  // the ACK itself is routed
  EXPECT_TRUE(p->answered);
}

TEST_F(PendingPacketTest, StopMessageRepetitionStopsOnlyTheFirstMatchingProvisional) {
  sip_message invite = request("INVITE");
  invite.via.push_back(str("SIP/2.0/UDP 192.0.2.10;received=192.0.2.10"));
  invite.cseq = 9;
  for (int i = 0; i < 2; ++i) {
    sip_message ringing(180, str("Ringing"), invite);
    ringing.to.set_tag(str("b1"));
    ringing.add_header(str("RSeq"), str::str_int(i + 1));
    ringing.from.set_tag(i == 0 ? str("a1") : str("a2"));
    send_packet(ringing);
  }
  auto range = pending_packets.equal_range(str("call-1@example"));
  pending_packet* first = range.first->second.get();
  pending_packet* second = std::next(range.first)->second.get();
  ASSERT_TRUE(first->retransmit_timer.is_armed());
  ASSERT_TRUE(second->retransmit_timer.is_armed());
  stop_message_repetition(str("call-1@example"), 8, str("INVITE"));
  EXPECT_TRUE(first->retransmit_timer.is_armed());
  stop_message_repetition(str("call-1@example"), 9, str("INVITE"));
  EXPECT_FALSE(first->retransmit_timer.is_armed());
  EXPECT_TRUE(second->retransmit_timer.is_armed());
}

TEST_F(PendingPacketTest, MissingAckEndsConnectedCallWithByeAndOtherwiseReleases) {
  for (bool connected : {true, false}) {
    SCOPED_TRACE(connected);
    clear_transport_state();
    releases.clear();
    call_port* leg = call_port_at(12);
    leg->port_index = 12;
    leg->call_id = str("call-1@example");
    leg->connect_time = connected ? 1000 : 0;
    leg->local_party = name_addr(str("<sip:41@pbx.example.com>;tag=a1"));
    leg->remote_party = name_addr(str("<sip:40@example.com>;tag=b1"));
    // The BYE goes to the remote target of the dialog.
    leg->dialog_records[str("b1")].targets = {name_addr(str("<sip:40@192.0.2.10>"))};
    sip_message invite = request("INVITE");
    invite.via.push_back(str("SIP/2.0/UDP 192.0.2.10;received=192.0.2.10"));
    sip_message ok(200, str("OK"), invite);
    ok.port = 12;
    send_packet(ok);
    ASSERT_NE(newest(), nullptr);
    fire(newest()->timeout_timer);
    // Every request the leg sends goes out through the transport and waits
    // there for its answer.
    std::vector<std::string> requests;
    for (const auto& [id, record] : pending_packets)
      if (record.get()->message.is_request) requests.push_back(s(record.get()->message.method));
    if (connected) {
      EXPECT_TRUE(leg->hangup_sent);
      EXPECT_EQ(s(leg->end_reason), "timeout");
      EXPECT_EQ(requests, std::vector<std::string>{"BYE"});
      EXPECT_TRUE(releases.empty());
      // Only the BYE waits for its answer; the 200's record is gone.
      ASSERT_EQ(pending_packets.size(), 1u);
      EXPECT_EQ(s(pending_packets.begin()->second.get()->message.method), "BYE");
      wipe_call_port(12);
    } else {
      EXPECT_TRUE(requests.empty());
      EXPECT_TRUE(leg->is_free());  // ended without a request and erased
      EXPECT_TRUE(pending_packets.empty());
    }
  }
}

TEST_F(PendingPacketTest, SweepEvery16thLinkDropsRecordsOlderThan600Seconds) {
  pending_packet_links = 1;  // the next sweep is 15 links away
  std::vector<pending_packet_ref> made;
  for (int i = 0; i < 15; ++i) {
    made.emplace_back(new pending_packet);
    made.back().get()->created_ns = now_ns() - (i == 0 ? 601 : 600) * 1000000000ull;
    link_pending_packet(str("old"), made.back());
  }
  EXPECT_EQ(pending_packets.size(), 15u);  // 2nd to 16th link: no sweep
  pending_packet_ref last(new pending_packet);
  link_pending_packet(str("new"), last);  // the 17th
  EXPECT_EQ(pending_packets.size(), 15u);
  EXPECT_EQ(pending_packets.find(str("old"))->second, made[1]);  // 601 s old went, 600 s stayed
  EXPECT_EQ(made[0].get()->ref_count, 1);  // only the test still holds it
}

TEST_F(PendingPacketTest, EraseCancelsTimersAlsoOfUnlinkedRecords) {
  send_packet(request("OPTIONS"));
  pending_packet_ref p(newest());
  erase_pending_packet(p, str("call-1@example"));
  EXPECT_TRUE(pending_packets.empty());
  EXPECT_FALSE(p.get()->retransmit_timer.is_armed());
  p.get()->retransmit_timer.callback(sip_timer_queue, 1000, callback_argument(resend_packet, p));
  erase_pending_packet(p, str("call-1@example"));
  EXPECT_FALSE(p.get()->retransmit_timer.is_armed());
  EXPECT_EQ(p.get()->ref_count, 1);
}

TEST_F(PendingPacketTest, FailedDestinationMovesOnToTheNextOne) {
  send_packet(request("OPTIONS", "call-1@example", "udp 192.0.2.10 5060\r\ntcp 192.0.2.11 5070\r\nurl sip:x"));
  pending_packet* p = newest();
  p->retransmit = false;  // as if the UDP destination had failed
  fire(p->retransmit_timer);
  EXPECT_EQ(p->transport.value, 2u);
  EXPECT_EQ(p->address.port, 5070);
  ASSERT_EQ(up_messages.size(), 2u);
  EXPECT_EQ(up_messages[1].get(tag_transport), "tcp");
  EXPECT_FALSE(p->retransmit_timer.is_armed());
  resend_packet(pending_packet_ref(p));
  EXPECT_EQ(unrouted_steps, std::vector<std::string>{"url sip:x"});
}

TEST_F(PendingPacketTest, BadDestinationsAreSkipped) {
  send_packet(request("OPTIONS", "call-1@example",
                      "udp nonsense 5060\nudp 192.0.2.1 0\nudp 192.0.2.1 70000\ntcp 192.0.2.1 50x\n"
                      "udp [fe80::zz] 5060\nudp 192.0.2.1\nudp [2001:db8::9] 5062"));
  pending_packet* p = newest();
  ASSERT_EQ(up_messages.size(), 1u);
  EXPECT_EQ(s(p->address.to_string()), "[2001:db8::9]:5062");
  EXPECT_TRUE(p->resolve_queue.empty());
}

TEST_F(PendingPacketTest, DiscoveryAddsDestinationsToTheTrunkAndResetsItsRegistration) {
  trunk& t = trunk_table_find_or_add(str("7"));
  sip_message discover = request("DISCOVER", "call-d", "udp 192.0.2.1 5060\ntls 192.0.2.2 5061");
  discover.trunk_key = str("7");
  send_packet(discover);
  EXPECT_EQ(t.trusted_found, (std::set<str>{str("udp:192.0.2.1:5060"), str("tls:192.0.2.2:5061")}));
  EXPECT_TRUE(up_messages.empty());
  fire(newest("call-d")->timeout_timer);
  EXPECT_EQ(t.reg_state, 4);
  trunk_table.clear();
}

}  // namespace
