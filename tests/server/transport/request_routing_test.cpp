// Request routing: what each received request becomes: answered, handed to
// a call port, a new call port, the registrar, or the control side.
#include "server/transport/request_routing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "server/codecs/codec_registry.h"
#include "tests/server/server_standins.h"
#include "tests/server/transport/routing_packets.h"
#include "tests/support/log_capture.h"

namespace {

using namespace server_test;

class RequestRouting : public server_fixture {
 public:
  void add_trunk(const char* key, const char* trusted) {
    trunk& tr = trunk_table_find_or_add(str(key));
    tr.sip_port = 1;
    tr.domain = 2;
    tr.trusted.insert(str(trusted));
  }
  // An answered registration of sip:100@pbx.example.com on that connection key.
  void add_registration(const char* call_id, const char* key, const char* aor = "<sip:100@pbx.example.com>") {
    reg_instance& r = reg_ins[str(call_id)];
    r.call_id = str(call_id);
    r.answered = true;
    r.log_domain = 3;
    r.to.set(str(aor));
    r.from.set(str(aor));
    r.realm = str("pbx.example.com");
    r.credentials = {{str("100"), str()}};
    ipadr2regs.emplace(str(key), str(call_id));
  }
 protected:
  static std::string reason(size_t i) { return i < sent.size() ? s(sent[i].reason) : std::string(); }
};

// Requests that no call port takes.
TEST_F(RequestRouting, StrayRequests) {
  struct row {
    const char* name;
    packet p;
    std::function<void(RequestRouting&)> setup;
    std::vector<int> statuses;
    const char* reason;
  };
  auto with = [](const char* method, const char* to_tag = "t9") {
    packet p;
    p.method = method;
    p.to_tag = to_tag;
    return p;
  };
  packet no_via = with("BYE");
  no_via.via = false;
  const std::vector<row> rows = {
      {"no Via", no_via, nullptr, {}, ""},
      {"ACK", with("ACK"), nullptr, {}, ""},
      {"INFO on a registration's dialog", with("INFO"),
       [](RequestRouting& f) { f.add_registration("c1@h", "udp:192.0.2.9:5060"); }, {500}, "Not Implemented"},
      {"NOTIFY", with("NOTIFY"), nullptr, {404}, "Not Available"},
      {"BYE", with("BYE"), nullptr, {481}, "Call/Transaction Does Not Exist"},
      {"CANCEL", with("CANCEL", ""), nullptr, {481}, "Call/Transaction Does Not Exist"},
      {"PUBLISH", with("PUBLISH", ""), nullptr, {501}, "Not Supported"},
      {"OPTIONS from nobody", with("OPTIONS", ""), nullptr, {}, ""},
      {"OPTIONS answered by setting", with("OPTIONS", ""),
       [](RequestRouting&) { settings[reg_out_of_dialog_options] = str("true"); }, {200}, "Ok"},
      {"OPTIONS from a registered connection", with("OPTIONS", ""),
       [](RequestRouting& f) { f.add_registration("r1", "udp:192.0.2.7:40000"); }, {200}, "Ok"},
      {"OPTIONS from a trunk", with("OPTIONS", ""),
       [](RequestRouting& f) { f.add_trunk("t", "udp:192.0.2.7:40000"); }, {200}, "Ok"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    empty_tables();
    if (r.setup) r.setup(*this);
    sip_message m = received_request(r.p);
    travel_forward(m);
    EXPECT_EQ(sent_statuses(), r.statuses);
    EXPECT_EQ(reason(0), r.reason);
  }
  empty_tables();
  add_registration("c1@h", "udp:192.0.2.9:5060");
  sip_message info = received_request(with("INFO"));
  travel_forward(info);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].domain, 3);

  empty_tables();
  settings[reg_out_of_dialog_options] = str("true");
  sip_message options = received_request(with("OPTIONS", ""));
  travel_forward(options);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(s(sent[0].get_header(str("Allow"), str())), "INVITE, ACK, CANCEL, BYE, REFER, PRACK, INFO, UPDATE");
}

TEST_F(RequestRouting, DerivedToTags) {
  packet reg;
  reg.method = "REGISTER";
  reg.target = "sip:pbx.example.com";
  reg.contact = "Contact: <sip:a@h>\r\nContact: <sip:b@h>\r\n";  // refused, so the answer shows the tag
  for (unsigned cseq : {1u, 2u}) {
    reg.cseq = cseq;
    sip_message m = received_request(reg);
    travel_forward(m);
  }
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(s(sent[0].to.tag()), "12ad34577c");
  EXPECT_EQ(s(sent[1].to.tag()), "044eb48627");

  sent.clear();
  settings[reg_out_of_dialog_options] = str("true");
  packet options;
  options.method = "OPTIONS";
  for (unsigned cseq : {1u, 2u}) {
    options.cseq = cseq;
    sip_message m = received_request(options);
    travel_forward(m);
  }
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(s(sent[0].to.tag()), "e0d6c5c57e");
  EXPECT_EQ(s(sent[1].to.tag()), "e0d6c5c57e");
}

TEST_F(RequestRouting, NewInviteAdmission) {
  struct row {
    const char* name;
    packet p;
    std::function<void()> setup;
    std::vector<int> statuses;
    const char* reason;
  };
  packet plain;
  packet no_contact;
  no_contact.contact = "";
  packet tagged;
  tagged.to_tag = "gone";
  const std::vector<row> rows = {
      {"no Contact, even when the flood guard refuses", no_contact,
       [] { settings[reg_max_udp_invite] = str("-1"); }, {400}, "Bad Request"},
      {"flood guard", plain, [] { settings[reg_max_udp_invite] = str("-1"); }, {501}, "Temporarily Unavailable"},
      {"CPU limit", plain,
       [] {
         settings[reg_performance_limit] = str("50");
         media_cpu.load = (90) * 100;
       },
       {501}, "Temporarily Unavailable"},
      {"To tag without a dialog", tagged, nullptr, {481}, "Call/Transaction Does Not Exist"},
      {"no free call port", plain,
       [] {
         for (int i = 0; i < call_port_count; i++) call_port_at(i)->port_index = i;
       },
       {501}, "Temporarily Unavailable"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    empty_tables();
    if (r.setup) r.setup();
    sip_message m = received_request(r.p);
    travel_forward(m);
    EXPECT_EQ(sent_statuses(), r.statuses);
    EXPECT_EQ(reason(0), r.reason);
    EXPECT_TRUE(calls_of("process_port_request").empty());
  }
}

TEST_F(RequestRouting, NewInviteGetsItsCallPort) {
  add_trunk("carrier", "udp:192.0.2.7:40000");
  packet p;
  p.extra = "Proxy-Mode: true\r\n";
  sip_message m = received_request(p);
  m.received = str("192.0.2.7");
  default_payload_map.preference = {99};  // stale: the new call rebuilds it
  travel_forward(m);
  EXPECT_TRUE(sent.empty());
  ASSERT_GE(m.port, 0);
  const call_port& port = *call_port_at(m.port);
  EXPECT_TRUE(port.incoming);
  EXPECT_EQ(s(port.trunk_id), "carrier");
  EXPECT_EQ(s(port.connection_key), "udp:1");
  EXPECT_EQ(s(port.outbound_proxy), "sip:192.0.2.7:40000;transport=udp");
  EXPECT_TRUE(port.use_outbound_proxy);
  EXPECT_TRUE(port.proxy_mode);
  EXPECT_EQ(s(port.call_id), "c1@h");
  name_addr remote = port.remote_party;
  EXPECT_EQ(s(remote.tag()), "f1");
  EXPECT_EQ(s(name_addr(port.local_party).tag()), "e0d6c5c57e");
  EXPECT_EQ(default_payload_map.preference.back(), codec_id_telephone_event);
  EXPECT_EQ(default_payload_map.preference.front() == 99, false);
  auto processed = calls_of("process_port_request");
  ASSERT_EQ(processed.size(), 1u);
  EXPECT_EQ(processed[0].arguments, (std::vector<std::string>{std::to_string(m.port), "INVITE", "false",
                                                               "e0d6c5c57e"}));

  // Over TCP no outbound proxy is made up, and Proxy-Mode from an address
  // that no trunk trusts is not honoured.
  empty_tables();
  packet tcp;
  tcp.call_id = "c2@h";
  tcp.extra = "Proxy-Mode: true\r\n";
  sip_message t2 = received_request(tcp, "tcp");
  t2.received = str("192.0.2.7");
  travel_forward(t2);
  ASSERT_GE(t2.port, 0);
  EXPECT_TRUE(call_port_at(t2.port)->outbound_proxy.empty());
  EXPECT_FALSE(call_port_at(t2.port)->proxy_mode);
}

TEST_F(RequestRouting, LoopedInvites) {
  struct row {
    const char* name;
    const char* loop_detection;
    const char* source;
    int source_port;
    const char* local;
    bool answered_482;
  };
  const row rows[] = {
      {"from elsewhere", "", "192.0.2.7", 40000, "192.0.2.1", true},
      {"from the loopback device", "", "127.0.0.1", 5060, "127.0.0.1", false},
      {"loopback address but another port", "", "127.0.0.1", 5070, "127.0.0.1", true},
      {"to another local address", "", "127.0.0.1", 5060, "192.0.2.1", true},
      {"detection off", "false", "192.0.2.7", 40000, "192.0.2.1", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    empty_tables();
    settings[reg_loop_detection] = str(r.loop_detection);
    const int32_t outgoing = open_leg("c1@h", "f1", "");  // this system sent the INVITE with From tag f1
    sip_message m = received_request(packet(), "udp", endpoint(r.source, r.source_port));
    m.local = endpoint(r.local, 5060);
    travel_forward(m);
    if (r.answered_482) {
      ASSERT_EQ(sent_statuses(), std::vector<int>{482});
      EXPECT_EQ(s(sent[0].reason), "Loop Detected");
      EXPECT_EQ(s(sent[0].to.tag()), "e0d6c5c57e");
      EXPECT_EQ(sent[0].port, outgoing);
      EXPECT_TRUE(calls_of("process_port_request").empty());
    } else {
      EXPECT_TRUE(sent.empty());
      ASSERT_GE(m.port, 0);
      EXPECT_NE(m.port, outgoing);
      EXPECT_EQ(s(call_port_at(m.port)->trunk_id), "lo");
    }
  }
}

TEST_F(RequestRouting, RetransmittedInviteReachesItsPort) {
  const int32_t leg = open_leg("c1@h", "mine", "f1");
  sip_message m = received_request(packet());
  travel_forward(m);
  EXPECT_EQ(m.port, leg);
  EXPECT_EQ(s(m.to.tag()), "mine");
  EXPECT_EQ(callid_ports.size(), 1u);
  auto processed = calls_of("process_port_request");
  ASSERT_EQ(processed.size(), 1u);
  EXPECT_EQ(processed[0].arguments[0], std::to_string(leg));
}

TEST_F(RequestRouting, CancelCarriesTheInvitesTag) {
  const int32_t leg = open_leg("c1@h", "ring", "f1");
  packet cancel;
  cancel.method = "CANCEL";
  sip_message m = received_request(cancel);
  m.port = leg;  // as reception found it
  travel_forward(m);
  auto processed = calls_of("process_port_request");
  ASSERT_EQ(processed.size(), 1u);
  EXPECT_EQ(processed[0].arguments[3], "ring");
}

// A leg answers each INVITE with 100 "Trying" once; the other requests
// that reach it while it waits for the control side get no 100 (the flag
// the INVITE left stays).
TEST_F(RequestRouting, OnlyAnInviteMayBeTriedAgain) {
  struct row {
    const char* method;
    bool trying_may_go_again;
  };
  const row rows[] = {{"INVITE", true}, {"CANCEL", false}, {"INFO", false}, {"PRACK", false},
                      {"BYE", false},   {"ACK", false},    {"UPDATE", false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.method);
    empty_tables();
    const int32_t leg = open_leg("c1@h", "l1", "f1");
    call_port_at(leg)->trying_sent = true;  // the first INVITE had its 100
    packet p;
    p.method = r.method;
    p.to_tag = "l1";
    p.cseq = 2;
    sip_message m = received_request(p);
    m.port = leg;
    travel_forward(m);
    ASSERT_EQ(calls_of("process_port_request").size(), 1u);
    if (call_port_at(leg)->port_index < 0) continue;  // a BYE ends the leg
    EXPECT_EQ(call_port_at(leg)->trying_sent, !r.trying_may_go_again);
  }
}

TEST_F(RequestRouting, EndOfLeg) {
  struct row {
    const char* method;
    int32_t final_status;
    bool ends;
  };
  const row rows[] = {{"ACK", 486, true}, {"ACK", 200, false}, {"BYE", 0, true}, {"INFO", 603, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.method) + " after " + std::to_string(r.final_status));
    empty_tables();
    const int32_t leg = open_leg("c1@h", "l1", "f1");
    call_port_at(leg)->last_final_code = r.final_status;
    packet p;
    p.method = r.method;
    p.to_tag = "l1";
    sip_message m = received_request(p);
    m.port = leg;
    travel_forward(m);
    EXPECT_EQ(calls_of("process_port_request").size(), 1u);
    auto hangups = calls_of("out_hangup");
    ASSERT_EQ(hangups.size(), r.ends ? 1u : 0u);
    if (r.ends) {
      EXPECT_EQ(hangups[0].arguments[0], std::to_string(leg));
      EXPECT_EQ(hangups[0].arguments[1], "reject");
    }
    EXPECT_EQ(call_port_at(leg)->port_index >= 0, !r.ends);
  }
}

TEST_F(RequestRouting, ProxyModeOnlyFromTrustedTrunkAddresses) {
  struct row {
    const char* value;
    const char* trusted;
    bool on;
  };
  const row rows[] = {{"true", "udp:192.0.2.7:40000", true},
                      {"TRUE", "udp:192.0.2.7:40000", false},
                      {"true", "udp:192.0.2.7:5060", false},
                      {"true", "tcp:192.0.2.7:40000", false}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.value) + " " + r.trusted);
    empty_tables();
    add_trunk("t", r.trusted);
    const int32_t leg = open_leg("c1@h", "l1", "f1");
    packet p;
    p.method = "UPDATE";
    p.to_tag = "l1";
    p.extra = std::string("Proxy-Mode: ") + r.value + "\r\n";
    sip_message m = received_request(p);
    m.port = leg;
    travel_forward(m);
    EXPECT_EQ(call_port_at(leg)->proxy_mode, r.on);
  }
}

TEST_F(RequestRouting, IceCredentialsOfTheOffer) {
  const int32_t leg = open_leg("c1@h", "l1", "f1");
  call_port_at(leg)->is_webrtc = true;
  const unsigned char first_ssrc[4] = {1, 2, 3, 4};
  call_port_at(leg)->local_ssrc = str(first_ssrc, 4);
  const str ssrc_before = call_port_at(leg)->local_ssrc;
  const std::string sdp_text =
      "v=0\r\no=- 1 1 IN IP4 192.0.2.7\r\ns=-\r\nc=IN IP4 192.0.2.7\r\nt=0 0\r\na=ice-ufrag:SU\r\na=ice-pwd:SP\r\n"
      "m=audio 4000 RTP/AVP 0\r\na=ice-ufrag:U1\r\na=ice-pwd:P1\r\nm=video 4002 RTP/AVP 96\r\na=ice-ufrag:U2\r\n";
  packet p;
  p.method = "INVITE";
  p.to_tag = "l1";
  p.extra = "Content-Type: application/sdp\r\nLocal-Ice-Ufrag: LU\r\nLocal-Ice-Pwd: LP\r\n";
  p.body = sdp_text;
  sip_message m = received_request(p);
  m.port = leg;
  travel_forward(m);
  const call_port& port = *call_port_at(leg);
  EXPECT_EQ(s(port.ice_ufrag), "U1");
  EXPECT_EQ(s(port.ice_pwd), "P1");
  EXPECT_EQ(s(port.local_ice_ufrag), "LU");
  EXPECT_EQ(s(port.local_ice_pwd), "LP");
  // A new media path: the outgoing stream starts again under a new SSRC.
  EXPECT_FALSE(port.local_ssrc == ssrc_before);
  EXPECT_GE(port.tx_seq, 16384);
  EXPECT_LE(port.tx_seq, 49151);

  // The same credentials again change nothing; the session level counts
  // only while the local password is empty.
  const str ssrc_kept = port.local_ssrc;
  sip_message again = received_request(p);
  again.port = leg;
  travel_forward(again);
  EXPECT_TRUE(port.local_ssrc == ssrc_kept);
}

TEST_F(RequestRouting, TlsRequestsAuthenticatedByTheirConnection) {
  struct row {
    const char* name;
    const char* preferred;
    const char* from;
    bool authenticated;
  };
  const row rows[] = {
      {"From matches", "", "<sip:100@pbx.example.com>;tag=f1", true},
      {"P-Preferred-Identity names another user", "<sip:101@pbx.example.com>", "<sip:100@pbx.example.com>;tag=f1",
       false},
      {"P-Preferred-Identity matches", "<sip:100@pbx.example.com>", "<sip:999@pbx.example.com>;tag=f1", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    empty_tables();
    add_registration("reg-tls", "tls:192.0.2.7:40000");
    const int32_t leg = open_leg("c1@h", "l1", "f1");
    packet p;
    p.method = "INFO";
    p.to_tag = "l1";
    p.from = r.from;
    if (*r.preferred) p.extra = std::string("P-Preferred-Identity: ") + r.preferred + "\r\n";
    sip_message m = received_request(p, "tls");
    m.port = leg;
    travel_forward(m);
    EXPECT_EQ(m.authenticated, r.authenticated);
  }
  // Not on TLS, or a registration not marked registered: nothing.
  empty_tables();
  add_registration("reg-udp", "udp:192.0.2.7:40000");
  sip_message m = received_request(packet());
  travel_forward(m);
  EXPECT_FALSE(m.authenticated);
}

// Out-of-dialog MESSAGE: only from a trunk or from the registration of the
// From's address is it passed up; "x-pbx-config" needs an authenticated
// transport, whatever its case and parameters.
TEST_F(RequestRouting, OutOfDialogMessage) {
  struct row {
    const char* name;
    std::function<void(RequestRouting&)> setup;
    const char* content_type;
    const char* transport;
    int digest_checks;     // the registration's or trunk's digest check runs
    bool check_answers;    // the check challenges the request (a password is set, none is given)
    std::vector<int> statuses;
    const char* reason;
    const char* registration;  // passed up; nullptr when nothing went up
  };
  auto trunk_peer = [](RequestRouting& f) { f.add_trunk("t", "udp:192.0.2.7:40000"); };
  auto own_registration = [](RequestRouting& f) { f.add_registration("reg-1", "udp:192.0.2.7:40000"); };
  auto elsewhere = [](RequestRouting& f) { f.add_registration("reg-2", "udp:192.0.2.50:5060"); };
  auto ws_registration = [](RequestRouting& f) { f.add_registration("reg-ws", "tls:192.0.2.7:40000"); };
  const std::vector<row> rows = {
      {"from a trunk, checked", trunk_peer, "text/plain", "udp", 1, false, {200}, "Ok", ""},
      {"from a trunk, challenged", trunk_peer, "text/plain", "udp", 1, true, {401}, "Authentication Required",
       nullptr},
      {"x-pbx-config from a trunk without transport authentication", trunk_peer, "x-pbx-config", "udp", 1, false,
       {403}, "Authentication Required", nullptr},
      {"x-pbx-config in capitals with parameters", trunk_peer, "X-PBX-Config ; charset=utf-8", "udp", 1, false,
       {403}, "Authentication Required", nullptr},
      {"from the From's own registration", own_registration, "text/plain", "udp", 0, false, {200}, "Ok", "reg-1"},
      {"From registered elsewhere, challenged", elsewhere, "text/plain", "udp", 1, true, {401},
       "Authentication Required", nullptr},
      {"From registered elsewhere, credentials good", elsewhere, "text/plain", "udp", 1, false, {200}, "Ok",
       "reg-2"},
      {"no registration of the From", nullptr, "text/plain", "udp", 0, false, {403}, "Forbidden", nullptr},
      {"x-pbx-config over WebSocket from its registration", ws_registration, "x-pbx-config", "ws", 0, false, {200},
       "Ok", "reg-ws"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    empty_tables();
    if (r.setup) r.setup(*this);
    // An empty password lets the check pass without a digest; a set one
    // challenges the request, which carries no Authorization.
    settings[reg_allow_empty_passwords] = str("true");
    const str password = r.check_answers ? str("secret") : str();
    for (auto& [key, t] : trunk_table) {
      t.reg_user = str("100");
      t.reg_pass = password;
    }
    for (auto& [call_id, reg] : reg_ins) reg.credentials = {{str("100"), password}};
    packet p;
    p.method = "MESSAGE";
    p.extra = std::string("Content-Type: ") + r.content_type + "\r\nSubject: hi\r\n";
    p.body = "hello";
    const bool ws = std::string(r.transport) == "ws";
    sip_message m = received_request(p, ws ? "tls" : r.transport);
    if (ws) m.authenticated = m.webrtc = true;
    travel_forward(m);
    if (r.digest_checks > 0 && r.check_answers && !sent.empty()) EXPECT_EQ(s(sent[0].get_header(str("WWW-Authenticate"), str())).substr(0, 7), "Digest ");
    EXPECT_EQ(sent_statuses(), r.statuses);
    EXPECT_EQ(reason(0), r.reason);
    auto up = calls_of("out_incoming_im");
    ASSERT_EQ(up.size(), r.registration ? 1u : 0u);
    if (r.registration) {
      EXPECT_EQ(up[0].arguments[0], "<sip:100@pbx.example.com>;tag=f1");
      EXPECT_EQ(up[0].arguments[3], "hello");
      EXPECT_EQ(up[0].arguments[4], "hi");
      EXPECT_EQ(up[0].arguments[5], r.registration);
    }
  }
}

// A trunk without a password, where empty passwords are not allowed,
// lets nothing through.
TEST_F(RequestRouting, UncheckedMessagesAreRefused) {
  add_trunk("t", "udp:192.0.2.7:40000");
  packet p;
  p.method = "MESSAGE";
  p.extra = "Content-Type: text/plain\r\n";
  sip_message m = received_request(p);
  travel_forward(m);
  EXPECT_EQ(sent_statuses(), std::vector<int>{403});
  EXPECT_TRUE(calls_of("out_incoming_im").empty());
}

}  // namespace
