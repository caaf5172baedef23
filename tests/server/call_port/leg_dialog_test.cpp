// The dialog of a real call leg through the real send path (RFC 3261 12,
// RFC 3262): the route set learnt from the answer or the INVITE, loose and
// strict routing of in-dialog requests, CSeq numbers and Contact, 487 to a
// CANCELled INVITE, the PRACK that stops the repetition of a reliable
// provisional response, and the route-set log. Only destination
// resolution is played by the transport fixture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/call_event_tags.h"
#include "bus/setting_numbers.h"
#include "foundation/text_constants.h"
#include "server/call_port/call_port.h"
#include "server/transport/known_callids.h"
#include "server/transport/send_path.h"
#include "tests/server/call_port_wipe.h"
#include "tests/server/transport/transport_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

namespace {

using namespace transport_test;

const char* const call_id = "dlg-1@pbx.example.com";

sip_message parse_text(const std::string& text) { return sip_message(t(text)); }

// A message from the far end: start line, then the headers given, with
// Call-ID, CSeq and an empty body.
sip_message from_far_end(const std::string& start, const std::string& headers, uint32_t cseq,
                         const std::string& cseq_method) {
  return parse_text(start + "\r\n" + headers + "Call-ID: " + call_id + "\r\nCSeq: " + std::to_string(cseq) + " " +
                    cseq_method + "\r\nContent-Length: 0\r\n\r\n");
}

std::vector<std::string> uris(const std::vector<name_addr>& list) {
  std::vector<std::string> out;
  for (name_addr n : list) out.push_back(s(n.get_uri().to_string()));
  return out;
}

class leg_dialog : public transport_fixture {
 protected:
  void SetUp() override {
    transport_fixture::SetUp();
    const int32_t index = allocate_call_port(t(call_id), str("a1"));
    ASSERT_GE(index, 0);
    leg = call_port_at(index);
    leg->setup(t(call_id));
  }
  void TearDown() override {
    leg->cleanup_timer.clear();
    leg->ring_timer.clear();
    leg->rtp_timeout_timer.clear();
    clear_transport_state();
    wipe_call_ports();
    transport_fixture::TearDown();
  }
  // The leg as caller of bob, its INVITE out along the initial route.
  uint32_t call_bob() {
    leg->local_party = name_addr(str("<sip:alice@pbx.example.com>;tag=a1"));
    leg->remote_party = name_addr(str("<sip:bob@example.com>"));
    add_known_callid(leg->call_id, str("a1"));
    leg->set_initial_route({name_addr(str("<sip:edge.example.com;lr>")), name_addr(str("<sip:bob@192.0.2.10>"))},
                           str(), str());
    sip_message invite(method_invite, leg->local_party, leg->remote_party, leg->call_id, method_invite);
    leg->send_request(invite);
    return leg->last_invite.cseq;
  }
  // Bob's 200 with the Record-Route headers given and a Contact.
  void bob_answers(uint32_t cseq, const std::string& record_route) {
    sip_message ok = from_far_end("SIP/2.0 200 OK",
                                  "Via: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bK1\r\n" + record_route +
                                      "From: <sip:alice@pbx.example.com>;tag=a1\r\n"
                                      "To: <sip:bob@example.com>;tag=b1\r\nContact: <sip:bob@192.0.2.99:5070>\r\n",
                                  cseq, "INVITE");
    leg->update_dialog_record(ok);
    leg->last_invite.clear();  // what the response handling does with the final response
    leg->remote_party.set_tag(str("b1"));
  }
  // The request of that method the leg sent last, as the send path keeps it.
  static sip_message* sent_request(const char* method) {
    sip_message* found = nullptr;
    auto range = pending_packets.equal_range(t(call_id));
    for (auto it = range.first; it != range.second; ++it) {
      sip_message& m = it->second.get()->message;
      if (m.is_request && m.method == t(method)) found = &m;
    }
    return found;
  }
  static pending_packet* sent_response(int status, const char* cseq_method) {
    pending_packet* found = nullptr;
    auto range = pending_packets.equal_range(t(call_id));
    for (auto it = range.first; it != range.second; ++it) {
      sip_message& m = it->second.get()->message;
      if (!m.is_request && m.status == status && m.cseq_method == t(cseq_method)) found = it->second.get();
    }
    return found;
  }
  // The leg as callee of carol's INVITE.
  void called_by_carol(const std::string& record_route) {
    sip_message invite = from_far_end("INVITE sip:alice@pbx.example.com SIP/2.0",
                                      "Via: SIP/2.0/UDP 192.0.2.50:5080;branch=z9hG4bKc1;received=192.0.2.50\r\n" + record_route +
                                          "From: <sip:carol@example.com>;tag=c1\r\nTo: <sip:alice@pbx.example.com>\r\n"
                                          "Contact: <sip:carol@192.0.2.50:5080>\r\n",
                                      1, "INVITE");
    leg->remote_party = invite.from;
    leg->local_party = invite.to;
    leg->local_party.set_tag(str("l1"));
    leg->take_dialog(invite);
    leg->incoming = true;
    leg->received_invite = invite;
    add_known_callid(leg->call_id, str("l1"));
  }

  call_port* leg = nullptr;
};

TEST_F(leg_dialog, caller_routes_in_dialog_requests_by_the_reversed_record_route) {
  const uint32_t invite_cseq = call_bob();
  sip_message* invite = sent_request("INVITE");
  ASSERT_NE(invite, nullptr);
  EXPECT_EQ(s(invite->request_uri.to_string()), "sip:bob@192.0.2.10");
  EXPECT_EQ(uris(invite->route), std::vector<std::string>{"sip:edge.example.com;lr"});
  EXPECT_EQ(invite->cseq, invite_cseq);
  EXPECT_NE(invite_cseq, 0u);
  ASSERT_EQ(invite->contact.size(), 1u);
  EXPECT_EQ(s(name_addr(invite->contact[0]).get_uri().user_or_number()), "alice");
  EXPECT_EQ(invite->port, leg->port_index);

  bob_answers(invite_cseq, "Record-Route: <sip:p2.example.com;lr>, <sip:p1.example.com;lr>\r\n");
  ASSERT_EQ(leg->dialog_records.count(str("b1")), 1u);
  EXPECT_TRUE(leg->dialog_records[str("b1")].fixed);

  sip_message ack(method_ack, leg->local_party, leg->remote_party, leg->call_id, method_ack);
  leg->send_request(ack);
  leg->send_bye(str("b1"));
  sip_message* sent_ack = sent_request("ACK");
  sip_message* bye = sent_request("BYE");
  ASSERT_NE(sent_ack, nullptr);
  ASSERT_NE(bye, nullptr);
  for (sip_message* m : {sent_ack, bye}) {
    SCOPED_TRACE(s(m->method));
    EXPECT_EQ(s(m->request_uri.to_string()), "sip:bob@192.0.2.99:5070");  // the remote target
    EXPECT_EQ(uris(m->route), (std::vector<std::string>{"sip:p1.example.com;lr", "sip:p2.example.com;lr"}));
    EXPECT_FALSE(m->strict_route);
    EXPECT_TRUE(m->outbound_proxy.empty());
    EXPECT_EQ(s(name_addr(m->to).tag()), "b1");
  }
  EXPECT_EQ(sent_ack->cseq, invite_cseq);  // the ACK carries its INVITE's number
  EXPECT_EQ(bye->cseq, invite_cseq + 1);
  EXPECT_EQ(leg->last_request.cseq, bye->cseq);
  EXPECT_EQ(s(leg->last_request.method), "BYE");
  EXPECT_NE(leg->bye_time, 0u);
  // A late provisional response does not touch the fixed record.
  sip_message late = from_far_end("SIP/2.0 183 Session Progress",
                                  "Via: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bK1\r\nRecord-Route: <sip:x.example.com;lr>\r\n"
                                  "From: <sip:alice@pbx.example.com>;tag=a1\r\nTo: <sip:bob@example.com>;tag=b1\r\n"
                                  "Contact: <sip:bob@192.0.2.98>\r\n",
                                  invite_cseq, "INVITE");
  leg->update_dialog_record(late);
  EXPECT_EQ(uris(leg->dialog_records[str("b1")].targets),
            (std::vector<std::string>{"sip:p1.example.com;lr", "sip:p2.example.com;lr", "sip:bob@192.0.2.99:5070"}));
}

TEST_F(leg_dialog, strict_first_route_becomes_the_request_uri) {
  const uint32_t invite_cseq = call_bob();
  bob_answers(invite_cseq, "Record-Route: <sip:strict.example.com>\r\n");
  sip_message info(method_info, leg->local_party, leg->remote_party, leg->call_id, method_info);
  leg->send_request(info);
  sip_message* sent = sent_request("INFO");
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(s(sent->request_uri.to_string()), "sip:strict.example.com");
  EXPECT_EQ(uris(sent->route), std::vector<std::string>{"sip:bob@192.0.2.99:5070"});
  EXPECT_TRUE(sent->strict_route);
  EXPECT_EQ(sent->cseq, invite_cseq + 1);
  // An unknown To tag is not a dialog of the leg: nothing goes.
  leg->remote_party.set_tag(str("nobody"));
  sip_message stray(method_info, leg->local_party, leg->remote_party, leg->call_id, method_info);
  const size_t before = pending_packets.size();
  leg->send_request(stray);
  EXPECT_EQ(pending_packets.size(), before);
}

TEST_F(leg_dialog, callee_keeps_the_record_route_order_and_a_reinvite_moves_the_target) {
  called_by_carol("Record-Route: <sip:p1.example.com;lr>, <sip:p2.example.com;lr>\r\n");
  leg->send_bye(str("c1"));
  sip_message* bye = sent_request("BYE");
  ASSERT_NE(bye, nullptr);
  EXPECT_EQ(s(bye->request_uri.to_string()), "sip:carol@192.0.2.50:5080");
  EXPECT_EQ(uris(bye->route), (std::vector<std::string>{"sip:p1.example.com;lr", "sip:p2.example.com;lr"}));
  EXPECT_EQ(s(name_addr(bye->to).tag()), "c1");
  EXPECT_EQ(s(name_addr(bye->from).tag()), "l1");

  sip_message reinvite = from_far_end("INVITE sip:alice@192.0.2.1 SIP/2.0",
                                      "Via: SIP/2.0/UDP 192.0.2.51;branch=z9hG4bKc2\r\n"
                                      "Record-Route: <sip:other.example.com;lr>\r\n"
                                      "From: <sip:carol@example.com>;tag=c1\r\nTo: <sip:alice@pbx.example.com>;tag=l1\r\n"
                                      "Contact: <sip:carol@192.0.2.51>\r\n",
                                      2, "INVITE");
  leg->update_dialog_record(reinvite);
  EXPECT_EQ(uris(leg->dialog_records[str("c1")].targets),
            (std::vector<std::string>{"sip:p1.example.com;lr", "sip:p2.example.com;lr", "sip:carol@192.0.2.51"}));
}

TEST_F(leg_dialog, cancel_gets_200_and_the_invite_487) {
  called_by_carol("");
  sip_message cancel = from_far_end("CANCEL sip:alice@pbx.example.com SIP/2.0",
                                    "Via: SIP/2.0/UDP 192.0.2.50:5080;branch=z9hG4bKc1\r\n"
                                    "From: <sip:carol@example.com>;tag=c1\r\nTo: <sip:alice@pbx.example.com>\r\n",
                                    1, "CANCEL");
  leg->received_request = cancel;
  leg->receive_cancel(cancel);
  ASSERT_NE(sent_response(200, "CANCEL"), nullptr);
  pending_packet* terminated = sent_response(487, "INVITE");
  ASSERT_NE(terminated, nullptr);
  EXPECT_EQ(s(terminated->message.reason), "Request Terminated");
  EXPECT_EQ(terminated->message.cseq, 1u);
  EXPECT_EQ(leg->state_code, 487);
  EXPECT_EQ(sent_response(200, "INVITE"), nullptr);
  bool reported = false;
  for (up_message& m : up_messages)
    if (m.kind == soap_kind::hangup) reported |= m.get(soap_tag::hangup_type) == "cancel";
  EXPECT_TRUE(reported);
}

TEST_F(leg_dialog, prack_stops_the_repetition_of_the_reliable_response) {
  called_by_carol("");
  leg->peer_100rel = true;
  leg->send_invite_response(183, str("Session Progress"));
  pending_packet* progress = sent_response(183, "INVITE");
  ASSERT_NE(progress, nullptr);
  const std::string rseq = s(progress->message.get_header(str("RSeq"), str()));
  ASSERT_FALSE(rseq.empty());
  EXPECT_TRUE(progress->retransmit_timer.is_armed());  // sent over UDP, repeated until the PRACK

  sip_message prack = from_far_end("PRACK sip:alice@192.0.2.1 SIP/2.0",
                                   "Via: SIP/2.0/UDP 192.0.2.50:5080;branch=z9hG4bKp1\r\n"
                                   "From: <sip:carol@example.com>;tag=c1\r\nTo: <sip:alice@pbx.example.com>;tag=l1\r\n"
                                   "RAck: " + rseq + " 1 INVITE\r\n",
                                   2, "PRACK");
  leg->received_request = prack;
  leg->answer_prack(prack);
  EXPECT_FALSE(progress->retransmit_timer.is_armed());
  EXPECT_NE(sent_response(200, "PRACK"), nullptr);
  EXPECT_TRUE(leg->received_request.is_empty());
}

TEST_F(leg_dialog, route_set_is_logged_when_asked_for) {
  log_capture capture;
  log_levels levels({log_cat_sip}, 9);
  const uint32_t invite_cseq = call_bob();
  capture.reset();
  bob_answers(invite_cseq, "Record-Route: <sip:p1.example.com;lr>\r\n");
  for (const std::string& text : capture.texts()) EXPECT_EQ(text.find("Route Set"), std::string::npos);

  set_setting(reg_log_sip_routing, "true");
  leg->set_initial_route({name_addr(str("<sip:bob@192.0.2.10>"))}, str("sip:out.example.com"), str());
  sip_message again = from_far_end("SIP/2.0 180 Ringing",
                                   "Via: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bK1\r\n"
                                   "From: <sip:alice@pbx.example.com>;tag=a1\r\nTo: <sip:bob@example.com>;tag=b2\r\n"
                                   "Contact: <sip:bob2@192.0.2.97>\r\n",
                                   invite_cseq, "INVITE");
  leg->update_dialog_record(again);
  std::vector<log_entry> entries = capture.entries();
  ASSERT_FALSE(entries.empty());
  const log_entry& line = entries.back();
  EXPECT_EQ(s(line.text), "Port " + std::to_string(leg->port_index) + ": Route Set (tag=b2):");
  EXPECT_EQ(s(line.extra),
            "Route: <sip:bob@192.0.2.10>\r\n"
            "Route b1: <sip:p1.example.com;lr>, <sip:bob@192.0.2.99:5070> (fixed)\r\n"
            "Route b2: <sip:bob2@192.0.2.97>\r\n"
            "Outbound Proxy: sip:out.example.com\r\n");
}

}  // namespace
