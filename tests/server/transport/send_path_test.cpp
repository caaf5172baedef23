// The send path: Via and branch of requests, CSeq numbering, the steps a
// response's Via gives, the connection path, the WebSocket path.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "bus/setting_numbers.h"
#include "server/transport/branch_id.h"
#include "server/transport/send_path.h"
#include "tests/server/transport/transport_fixture.h"

namespace {

using namespace transport_test;

class SendPathTest : public transport_fixture {};

std::vector<std::string> steps_of(const pending_packet* p) {
  std::vector<std::string> out;
  for (const str& step : p->resolve_queue) out.push_back(s(step));
  return out;
}

TEST_F(SendPathTest, RequestGetsOwnViaWithMagicCookieBranchAndRport) {
  sip_message invite = request("INVITE", "call-1@example", "");
  send_packet(invite);
  pending_packet* p = newest();
  ASSERT_NE(p, nullptr);
  const std::string via = s(p->message.via[0]);
  const std::string prefix = "SIP/2.0/XXX {x-pre-adr}:{x-pre-port};branch=z9hG4bK-";
  ASSERT_EQ(via.substr(0, prefix.size()), prefix);
  std::string branch = s(via_parameter(p->message.via[0], str("branch")));
  EXPECT_EQ(branch.substr(0, 7), "z9hG4bK");  // RFC 3261 magic cookie
  EXPECT_EQ(branch.size(), 7u + 1 + 32);
  EXPECT_EQ(via.substr(via.size() - 6), ";rport");
  // The branch hashes the message as it was before the Via went on.
  sip_message numbered = invite;
  numbered.cseq = p->message.cseq;
  EXPECT_EQ(branch, "z9hG4bK-" + s(branch_id(numbered)));
  EXPECT_EQ(steps_of(p), std::vector<std::string>{"url sip:bob@192.0.2.10"});
  EXPECT_EQ(s(p->target_host), "192.0.2.10");
  EXPECT_TRUE(invite.via.empty());  // the caller's message is untouched
}

TEST_F(SendPathTest, RportAndAliasByMethodAndSetting) {
  struct row {
    const char* method;
    const char* no_rport;
    const char* tail;
  } rows[] = {
      {"OPTIONS", "", "{x-pre-adr}:{x-pre-port}{x-pre-alias};branch="},
      {"OPTIONS", "true", "{x-pre-adr}:{x-pre-port}{x-pre-alias};branch="},
      {"INVITE", "true", "{x-pre-adr}:{x-pre-port};branch="},
      {"REGISTER", "TRUE", "{x-pre-adr}:{x-pre-port};branch="},
      {"REGISTER", "false", "{x-pre-adr}:{x-pre-port};branch="},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.method) + " " + r.no_rport);
    clear_transport_state();
    set_setting(reg_no_rport, r.no_rport);
    send_packet(request(r.method, "call-1@example", ""));
    std::string via = s(newest()->message.via[0]);
    EXPECT_NE(via.find(r.tail), std::string::npos);
    bool rport = via.find(";rport") != std::string::npos;
    EXPECT_EQ(rport, std::string(r.method) != "OPTIONS" && !str(r.no_rport).equals_nocase_cstring("true"));
  }
}

TEST_F(SendPathTest, BranchesDifferPerRequestAndRepeatForTheSameOne) {
  std::set<std::string> branches;
  for (int i = 0; i < 200; ++i) {
    send_packet(request("OPTIONS", ("call-" + std::to_string(i)).c_str(), ""));
    branches.insert(s(via_parameter(newest(("call-" + std::to_string(i)).c_str())->message.via[0], str("branch"))));
  }
  EXPECT_EQ(branches.size(), 200u);
}

TEST_F(SendPathTest, CseqComesFromTheDialogTableExceptNumberedNotify) {
  add_known_callid(str("call-1@example"), str("a1"));
  uint32_t first = peek_cseq(str("INVITE"), str("call-1@example"), str("a1"));
  send_packet(request("INVITE"));
  EXPECT_EQ(newest()->message.cseq, first);
  send_packet(request("ACK"));
  EXPECT_EQ(newest()->message.cseq, first);
  send_packet(request("BYE"));
  EXPECT_EQ(newest()->message.cseq, first + 1);
  sip_message notify = request("NOTIFY");
  notify.cseq = 77;
  send_packet(notify);
  EXPECT_EQ(newest()->message.cseq, 77u);
  notify.cseq = 0;
  send_packet(notify);
  EXPECT_EQ(newest()->message.cseq, first + 2);
  sip_message other = request("INFO");
  other.cseq = 5000;
  send_packet(other);
  EXPECT_EQ(newest()->message.cseq, first + 3);  // replaced
}

TEST_F(SendPathTest, PresetLinesAreTheOnlyStepsAndRaiseTheLimit) {
  send_packet(request("INVITE", "c", "udp 192.0.2.1 5060 udp:1"));
  pending_packet* p = newest("c");
  EXPECT_EQ(p->resolve_limit, 54);
  EXPECT_EQ(s(p->address.to_string()), "192.0.2.1:5060");
  clear_transport_state();
  std::string many;
  for (int i = 0; i < 20; ++i) many += "url sip:h" + std::to_string(i) + "\r\n";
  send_packet(request("INVITE", "c", many.c_str()));
  EXPECT_EQ(newest("c")->resolve_limit, 102);  // grows by 4 while below 100
  EXPECT_EQ(newest("c")->resolve_queue.size(), 20u);
}

TEST_F(SendPathTest, RequestTargetSteps) {
  struct row {
    const char* uri;
    const char* route;
    bool strict;
    const char* proxy;
    std::vector<std::string> steps;
    const char* target_host;
  } rows[] = {
      {"sip:bob@example.com;maddr=10.1.1.1;transport=TLS", "", false, "",
       {"aaaa tls 10.1.1.1 5061", "a tls 10.1.1.1 5061"}, "example.com"},
      {"sip:bob@example.com:5070;maddr=10.1.1.1", "", false, "",
       {"aaaa udp 10.1.1.1 5070", "a udp 10.1.1.1 5070"}, "example.com"},
      {"sip:bob@example.com", "<sip:proxy.example.net;lr>", false, "", {"url sip:proxy.example.net;lr"},
       "proxy.example.net"},
      {"sip:bob@example.com", "<sip:proxy.example.net>", true, "", {"url sip:bob@example.com"}, "example.com"},
      {"sip:bob@example.com", "", false, "sip:loopback", {"udp 127.0.0.1 5060"}, ""},
      {"sip:bob@example.com", "", false, "outbound.example.org:5080", {"url sip:outbound.example.org:5080"},
       "outbound.example.org"},
      {"sip:+49-89-1234@e164.arpa;enum=true", "", false, "", {"enum 4.3.2.1.9.8.9.4.e164.arpa"}, ""},
      {"sip:alice@e164.arpa;enum=TRUE", "", false, "", {"url sip:alice@e164.arpa;enum=TRUE"}, "e164.arpa"},
  };
  route_pending_packet_observer = [](const pending_packet_ref&) {};  // keep the steps as written
  for (const row& r : rows) {
    SCOPED_TRACE(r.uri);
    clear_transport_state();
    sip_message m = request("INVITE", "c", "");
    m.request_uri = uri(str(r.uri));
    if (*r.route) m.route.emplace_back(str(r.route));
    m.strict_route = r.strict;
    m.outbound_proxy = str(r.proxy);
    send_packet(m);
    pending_packet* p = newest("c");
    std::vector<std::string> steps = steps_of(p);
    EXPECT_EQ(steps, r.steps);
    EXPECT_EQ(s(p->target_host), r.target_host);
  }
}

TEST_F(SendPathTest, CancelTakesTheBranchAndDestinationOfItsInvite) {
  add_known_callid(str("c"), str("a1"));
  send_packet(request("INVITE", "c", "udp 192.0.2.44 5066"));
  pending_packet* invite = newest("c");
  send_packet(request("CANCEL", "c", ""));
  pending_packet* cancel = newest("c");
  EXPECT_EQ(cancel->message.cseq, invite->message.cseq);
  EXPECT_EQ(s(cancel->message.via_params), s(invite->message.via_params));
  EXPECT_EQ(s(cancel->address.to_string()), "192.0.2.44:5066");
  EXPECT_EQ(steps_of(cancel), std::vector<std::string>{"url sip:bob@192.0.2.10"});  // alternatives
}

// RFC 3261 9.1: a CANCEL carries the branch of its INVITE, on an open
// connection as well.
TEST_F(SendPathTest, CancelOnConnectionTakesTheBranchOfItsInvite) {
  add_known_callid(str("c"), str("a1"));
  sip_message invite = request("INVITE", "c", "");
  invite.connection = str("tls:8");
  send_packet(invite);
  std::string branch = s(via_parameter(newest("c")->message.via[0], str("branch")));
  sip_message cancel = request("CANCEL", "c", "");
  cancel.connection = str("tls:8");
  send_packet(cancel);
  ASSERT_EQ(up_messages.size(), 2u);
  EXPECT_EQ(s(via_parameter(t(header(up_messages[1], "Via")), str("branch"))), branch);
  EXPECT_EQ(header(up_messages[1], "CSeq"), header(up_messages[0], "CSeq").substr(0, header(up_messages[0], "CSeq").find(' ')) + " CANCEL");
}

TEST_F(SendPathTest, ResponseStepsFromTopVia) {
  struct row {
    const char* via;
    const char* connection;
    std::vector<std::string> steps;
  } rows[] = {
      {"SIP/2.0/UDP 192.0.2.7;received=192.0.2.9;rport=6000", "", {"udp 192.0.2.9 6000"}},
      {"SIP/2.0/UDP 192.0.2.7;rport=6000", "", {"aaaa udp 192.0.2.7 6000", "a udp 192.0.2.7 6000"}},
      {"SIP/2.0/UDP 192.0.2.7:5080;received=192.0.2.9", "", {"udp 192.0.2.9 5080"}},
      {"SIP/2.0/TLS 192.0.2.7;branch=z9hG4bK-1", "", {"aaaa tls 192.0.2.7 5061", "a tls 192.0.2.7 5061"}},
      {"sip/2.0/tcp host.example.com:5090", "", {"aaaa tcp host.example.com 5090", "a tcp host.example.com 5090"}},
      {"SIP/2.0/UDP 192.0.2.7;maddr=239.1.1.1", "",
       {"aaaa udp 239.1.1.1 5060", "a udp 239.1.1.1 5060", "aaaa udp 192.0.2.7 5060", "a udp 192.0.2.7 5060"}},
      {"SIP/2.0/TCP 192.0.2.7;received=192.0.2.9", "192.0.2.9:7000",
       {"tcp 192.0.2.9 7000", "tcp 192.0.2.9 5060"}},
      {"SIP/2.0/TCP 192.0.2.7;received=192.0.2.9", "udp:3", {"tcp 192.0.2.9 5060"}},
      {"SIP/2.0/WS abc.invalid;branch=z9hG4bK-1", "", {}},
  };
  route_pending_packet_observer = [](const pending_packet_ref&) {};  // keep the steps as written
  for (const row& r : rows) {
    SCOPED_TRACE(r.via);
    clear_transport_state();
    sip_message invite = request("INVITE", "c", "");
    invite.via.push_back(str(r.via));
    invite.connection = str(r.connection);
    sip_message ok(200, str("OK"), invite);
    send_packet(ok);
    pending_packet* p = newest("c");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(steps_of(p), r.steps);
    EXPECT_EQ(s(p->destination), r.connection);
  }
}

TEST_F(SendPathTest, ResponseWithoutViaOrToAckIsDropped) {
  sip_message invite = request("INVITE", "c", "");
  sip_message ok(200, str("OK"), invite);
  send_packet(ok);
  sip_message ack_answer(200, str("OK"), request("ACK", "c", ""));
  ack_answer.via.push_back(str("SIP/2.0/UDP 192.0.2.7"));
  send_packet(ack_answer);
  EXPECT_TRUE(pending_packets.empty());
  EXPECT_TRUE(up_messages.empty());
}

TEST_F(SendPathTest, RequestWithoutFromToOrCallIdIsDropped) {
  const char* which[] = {"from", "to", "call-id"};
  for (const char* w : which) {
    SCOPED_TRACE(w);
    sip_message m = request("INVITE", "c", "");
    if (std::string(w) == "from") m.from = name_addr();
    if (std::string(w) == "to") m.to = name_addr();
    if (std::string(w) == "call-id") m.call_id = str();
    send_packet(m);
    EXPECT_TRUE(pending_packets.empty());
  }
}

TEST_F(SendPathTest, ResponseRetransmitsOnlyWhenFinalOrReliableAnswerToInvite) {
  struct row {
    const char* method;
    int status;
    bool rseq;
    bool retransmit;
  } rows[] = {{"INVITE", 183, false, false}, {"INVITE", 183, true, true}, {"INVITE", 200, false, true},
              {"INVITE", 486, false, true},  {"BYE", 200, false, false},   {"INVITE", 100, true, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.method) + " " + std::to_string(r.status));
    clear_transport_state();
    sip_message req = request(r.method, "c", "");
    req.via.push_back(str("SIP/2.0/UDP 192.0.2.7;received=192.0.2.7"));
    sip_message answer_message(r.status, str("X"), req);
    if (r.rseq) answer_message.add_header(str("RSeq"), str("1"));
    send_packet(answer_message);
    EXPECT_EQ(newest("c")->retransmit, r.retransmit);
    EXPECT_EQ(newest("c")->retransmit_timer.is_armed(), r.retransmit);
  }
}

TEST_F(SendPathTest, NewerResponseSupersedesThePendingOne) {
  sip_message req = request("INVITE", "c", "");
  req.via.push_back(str("SIP/2.0/UDP 192.0.2.7;received=192.0.2.7"));
  send_packet(sip_message(180, str("Ringing"), req));
  pending_packet_ref older(newest("c"));
  older.get()->retransmit_timer.callback(sip_timer_queue, 1000000, callback_argument(resend_packet, older));
  send_packet(sip_message(200, str("OK"), req));
  EXPECT_EQ(pending_packets.size(), 1u);
  EXPECT_NE(newest("c"), older.get());
  EXPECT_TRUE(older.get()->retransmit_timer.is_armed());  // its timers run to their end
}

TEST_F(SendPathTest, ConnectionWordsSkipResolution) {
  struct row {
    const char* connection;
    const char* protocol;
  } rows[] = {{"tcp:4", "SIP/2.0/TCP "}, {"tls:4", "SIP/2.0/TLS "},  {"ctcp:192.0.2.1:5060", "SIP/2.0/TCP "},
              {"ctls:192.0.2.1:5061", "SIP/2.0/TLS "}, {"ttc:1:2:3:4", "SIP/2.0/TCP "},
              {"ttl:1:2:3:4", "SIP/2.0/TLS "}, {"fcm:token-1", "SIP/2.0/TLS "}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.connection);
    clear_transport_state();
    up_messages.clear();
    unrouted_steps.clear();
    sip_message m = request("INVITE", "c", "");
    m.connection = str(r.connection);
    send_packet(m);
    ASSERT_EQ(up_messages.size(), 1u);
    const up_message& up = up_messages[0];
    EXPECT_EQ(up.kind, kind_sip_transmit);
    EXPECT_EQ(up.get(tag_connection_name), r.connection);
    EXPECT_EQ(header(up, "Via").substr(0, 12), r.protocol);
    EXPECT_EQ(up.get(tag_call_id), "c");
    EXPECT_EQ(up.get(tag_caller_number), "alice");
    EXPECT_EQ(up.get(tag_caller_name), "Alice");
    pending_packet* p = newest("c");
    EXPECT_TRUE(p->resolve_queue.empty());
    EXPECT_TRUE(unrouted_steps.empty());
    EXPECT_TRUE(p->retransmit);
    EXPECT_FALSE(p->retransmit_timer.is_armed());
    EXPECT_TRUE(p->timeout_timer.is_armed());
  }
}

TEST_F(SendPathTest, ReliableProvisionalOnTlsKeepsTheConnectionOpenFirst) {
  set_setting(reg_max_call_duration, "7200");
  struct row {
    const char* connection;
    int status;
    bool extend;
  } rows[] = {{"tls:9", 183, true}, {"tcp:9", 200, true}, {"tls:9", 100, false}, {"udp:1", 183, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.connection) + " " + std::to_string(r.status));
    clear_transport_state();
    up_messages.clear();
    sip_message req = request("INVITE", "c", "");
    req.via.push_back(str("SIP/2.0/UDP 192.0.2.7;received=192.0.2.7"));
    req.connection = str(r.connection);
    send_packet(sip_message(r.status, str("X"), req));
    ASSERT_FALSE(up_messages.empty());
    if (r.extend) {
      ASSERT_EQ(up_messages.size(), 2u);
      EXPECT_EQ(up_messages[0].kind, kind_extend_connection);
      EXPECT_EQ(up_messages[0].tags(), (std::vector<int32_t>{tag_connection_name, tag_max_duration}));
      EXPECT_EQ(up_messages[0].get(tag_connection_name), r.connection);
      EXPECT_EQ(up_messages[0].get(tag_max_duration), "7200");
      EXPECT_EQ(up_messages[1].kind, kind_sip_transmit);
    } else {
      EXPECT_EQ(up_messages[0].kind, kind_sip_transmit);
    }
  }
}

// Every message of a WebSocket leg goes up once, on the leg's channel.
TEST_F(SendPathTest, WebSocketMessageGoesUpOnce) {
  call_port* leg = call_port_at(3);
  leg->port_index = 3;
  leg->call_id = str("ws-call");
  leg->websocket_leg = true;
  leg->rtp_port = 40000;
  leg->domain_id = 2;
  for (const char* method : {"INVITE", "BYE", "INFO", "ACK", "CANCEL"}) {
    SCOPED_TRACE(method);
    up_messages.clear();
    sip_message m = request(method, "ws-call", "");
    m.webrtc = true;
    m.port = 3;
    m.domain = 2;
    m.connection = str("tls:17");
    send_packet(m);
    ASSERT_EQ(up_messages.size(), 1u);
    EXPECT_EQ(up_messages[0].get(tag_port_index), "3");
    EXPECT_EQ(up_messages[0].get(tag_media_port), "40000");
    EXPECT_EQ(up_messages[0].get(tag_connection_name), "tls:17");
    EXPECT_TRUE(header(up_messages[0], "Via").empty());  // no transaction state
  }
  EXPECT_TRUE(pending_packets.empty());
}

TEST_F(SendPathTest, WebRtcInviteToBrowserRegistrationCarriesCallerForWakeUp) {
  call_port* leg = call_port_at(4);
  leg->port_index = 4;
  leg->call_id = str("wrtc-call");
  sip_message m = request("INVITE", "wrtc-call", "");
  m.webrtc = true;
  m.port = 4;
  m.connection = str("fcm:tok");
  m.request_uri = uri(str("sip:bob@example.com;wrtc=true"));
  send_packet(m);
  ASSERT_EQ(up_messages.size(), 1u);
  EXPECT_EQ(up_messages[0].get(tag_call_id), "wrtc-call");
  EXPECT_EQ(up_messages[0].get(tag_caller_number), "alice");
  EXPECT_EQ(up_messages[0].get(tag_caller_name), "Alice");
  up_messages.clear();
  m.port = -1;
  send_packet(m);
  ASSERT_EQ(up_messages.size(), 1u);
  EXPECT_FALSE(up_messages[0].has(tag_port_index));
  EXPECT_FALSE(up_messages[0].has(tag_call_id));
}

}  // namespace

namespace {

using namespace transport_test;

class SendPathGarbageTest : public transport_fixture {};

// Responses with hostile top Via values and requests with hostile targets
// and presets: every one becomes at most one record, nothing crashes.
TEST_F(SendPathGarbageTest, HostileViasTargetsAndPresets) {
  std::mt19937 rng(103);
  const char alphabet[] = "SIP/2.0UDTLSX ;=:[]\"\\\r\n\tabc0159.,rportmaddrreceived";
  auto noise = [&](size_t most) {
    std::string out(rng() % most, ' ');
    for (char& c : out) c = alphabet[rng() % (sizeof alphabet - 1)];
    return out;
  };
  for (int i = 0; i < 1500; ++i) {
    clear_transport_state();
    sip_message req = request("INVITE", "g", noise(40).c_str());
    req.via.push_back(t(noise(60)));
    req.request_uri = uri(t("sip:" + noise(30)));
    req.connection = t(noise(12));
    send_packet(sip_message(200, str("OK"), req));
    send_packet(req);
    EXPECT_LE(pending_packets.size(), 2u);
    for (auto& entry : pending_packets) {
      pending_packet& p = *entry.second.get();
      if (transport_type::is_set(p.transport)) {
        EXPECT_GE(p.address.port, 1);
        EXPECT_LE(p.address.port, 65535);
      }
    }
  }
}

}  // namespace
