// SIP reception: what each received packet becomes (dropped, answered on
// the spot, handed to routing), the filters, the Via stamping, closed
// connections, and the torture messages of RFC 4475 and RFC 5118 fed
// through the whole reception path.
#include "server/sip/sip_reception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/server/server_standins.h"
#include "bus/setting_numbers.h"
#include "server/access_list.h"
#include "tests/support/log_capture.h"

namespace {

using namespace server_test;

const ip_endpoint phone = endpoint("192.0.2.7", 40000);
const ip_endpoint own = endpoint("192.0.2.1", 5060);

std::string request(const std::string& method, const std::string& extra = "",
                    const std::string& target = "sip:100@pbx.example.com") {
  return method + " " + target + " SIP/2.0\r\n"
         "Via: SIP/2.0/UDP 192.0.2.7:40000;branch=z9hG4bK-r1;rport\r\n"
         "From: <sip:100@pbx.example.com>;tag=f1\r\nTo: <sip:200@pbx.example.com>\r\n"
         "Call-ID: rx-1@192.0.2.7\r\nCSeq: 1 " + method + "\r\nMax-Forwards: 70\r\n" + extra +
         "Content-Length: 0\r\n\r\n";
}

void receive(const std::string& text, const char* transport = "udp", const ip_endpoint& from = phone,
             const char* connection = "udp:1") {
  sip_receive(str(connection), t(text), from, own, str(transport), str());
}

// The message as reception hands it on, seen through the repetition test.
sip_message seen;
bool capture_seen(const sip_message& m) {
  seen = m;
  return false;
}

class SipReception : public server_fixture {};

TEST_F(SipReception, ClosedConnectionRemovesItsRegistrationsOnce) {
  for (const char* id : {"b-reg", "a-reg"}) {
    reg_ins[str(id)].call_id = str(id);
    ipadr2regs.emplace(str("tcp:192.0.2.7:40000"), str(id));
  }
  ipadr2regs.emplace(str("tcp:192.0.2.7:40000"), str("a-reg"));  // same Call-ID twice
  ipadr2regs.emplace(str("tcp:192.0.2.8:40000"), str("c-reg"));
  reg_ins[str("c-reg")].call_id = str("c-reg");

  for (const char* connection : {"udp:1", "ws:4", "ctcp:9"}) {
    SCOPED_TRACE(connection);
    receive("", "udp", phone, connection);
    EXPECT_TRUE(calls_of("out_registration_ended").empty());
  }
  receive("", "tcp", phone, "tcp:12");
  auto removed = calls_of("out_registration_ended");
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[0].arguments[0], "a-reg");
  EXPECT_EQ(removed[1].arguments[0], "b-reg");
  EXPECT_EQ(reg_ins.count(str("a-reg")), 0u);
  EXPECT_EQ(reg_ins.count(str("b-reg")), 0u);
  EXPECT_EQ(reg_ins.count(str("c-reg")), 1u);
}

TEST_F(SipReception, RuntsAreDroppedSilently) {
  const uint64_t before = sip_packets_received;
  receive("\r\n\r\n");
  EXPECT_EQ(sip_packets_received, before);
  receive("\r\n\r\nX");
  EXPECT_EQ(sip_packets_received, before + 1);
  EXPECT_TRUE(calls.empty());
}

// What one packet becomes: answered by reception, refused by a filter, or
// routed (an out-of-dialog BYE is answered 481 by routing).
TEST_F(SipReception, FiltersAndKeepAlives) {
  struct row {
    const char* name;
    std::string text;
    const char* transport;
    std::vector<std::pair<int, const char*>> settings;
    bool localhost_domain;
    int keep_alive_answers;
    std::vector<int> routed;  // statuses sent by routing
  };
  const std::string keep_alive = request("NOTIFY", "Event: Keep-Alive\r\n");
  const std::vector<row> rows = {
      {"NOTIFY keep-alive over UDP", keep_alive, "udp", {}, false, 1, {}},
      {"NOTIFY keep-alive over TCP goes on", keep_alive, "tcp", {}, false, 0, {404}},
      {"NOTIFY keep-alive over WebSocket goes on", keep_alive, "ws", {}, false, 0, {404}},
      {"compact Event header", request("NOTIFY", "o: keep-alive\r\n"), "udp", {}, false, 1, {}},
      {"PING over TCP", request("PING"), "tcp", {}, false, 1, {}},
      {"blocked user agent", request("BYE", "User-Agent: friendly-scanner/1.0 x\r\n"), "udp",
       {{reg_blacklist_user_agent, "sipvicious friendly-scanner"}}, false, 0, {}},
      {"agent match is case-sensitive", request("BYE", "User-Agent: SIPVicious\r\n"), "udp",
       {{reg_blacklist_user_agent, "sipvicious friendly-scanner"}}, false, 0, {481}},
      {"unknown domain dropped", request("BYE"), "udp", {{reg_ignore_wrong_domain, "true"}}, false, 0, {}},
      {"domain rule off for anything but true", request("BYE"), "udp", {{reg_ignore_wrong_domain, "TRUE"}},
       false, 0, {481}},
      {"localhost domain lets all pass", request("BYE"), "udp", {{reg_ignore_wrong_domain, "true"}}, true, 0,
       {481}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    empty_tables();
    for (const auto& [index, value] : r.settings) settings[index] = str(value);
    if (r.localhost_domain) srv_domain_names[str("localhost")] = 1;
    receive(r.text, r.transport);
    auto answers = calls_of("out_sip_send");
    ASSERT_EQ(static_cast<int>(answers.size()), r.keep_alive_answers);
    if (!answers.empty()) {
      sip_message back(t(answers[0].arguments[4].substr(4)));  // the start line field
      EXPECT_NE(answers[0].arguments[4].find("Keep Alive"), std::string::npos);
      EXPECT_EQ(answers[0].arguments[3], "192.0.2.7:40000");
      EXPECT_EQ(answers[0].arguments[2], "udp:1");
    }
    EXPECT_EQ(sent_statuses(), r.routed);
  }
}

TEST_F(SipReception, DomainRuleSparesKnownDialogsAndListedAddresses) {
  settings[reg_ignore_wrong_domain] = str("true");
  srv_domain_names[str("pbx.example.com")] = 3;
  receive(request("BYE"));
  EXPECT_EQ(sent_statuses(), std::vector<int>{481});

  sent.clear();
  receive(request("BYE", "", "sip:100@elsewhere.example.net"));
  EXPECT_TRUE(sent.empty());

  reg_ins[str("rx-1@192.0.2.7")].call_id = str("rx-1@192.0.2.7");
  receive(request("BYE", "", "sip:100@elsewhere.example.net"));
  EXPECT_EQ(sent_statuses(), std::vector<int>{500});  // routed: a registration's dialog

  reg_ins.clear();
  sent.clear();
  access_list_add(phone, 32, true, 1, 0, str());
  receive(request("BYE", "", "sip:100@elsewhere.example.net"));
  access_list_remove(phone, 32, 1);
  EXPECT_EQ(sent_statuses(), std::vector<int>{481});
}

TEST_F(SipReception, AccessListRefusesBeforeParsing) {
  routing_log_levels levels;
  log_capture log;
  access_list_add(phone, 32, false, 2, 0, str());
  const uint64_t before = sip_packets_received;
  receive(request("BYE"), "tcp", phone, "tcp:3");
  EXPECT_TRUE(log.has("Traffic from 192.0.2.7 ignored"));
  receive(request("BYE"), "udp");  // the entry is for TCP only
  access_list_remove(phone, 32, 2);
  EXPECT_EQ(sip_packets_received, before + 1);
  EXPECT_EQ(sent_statuses(), std::vector<int>{481});
}

TEST_F(SipReception, ResponsesSkipTheRequestRules) {
  settings[reg_blacklist_user_agent] = str("scanner");
  settings[reg_ignore_wrong_domain] = str("true");
  message_repetition_test = capture_seen;
  seen = sip_message();
  receive("SIP/2.0 486 Busy\r\nVia: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bK-x\r\nUser-Agent: scanner\r\n"
          "From: <sip:1@h>;tag=a\r\nTo: <sip:2@h>;tag=b\r\nCall-ID: resp\r\nCSeq: 1 INVITE\r\n\r\n");
  EXPECT_EQ(s(seen.call_id), "resp");
  EXPECT_EQ(seen.status, 486);
}

TEST_F(SipReception, WebSocketPacketsAreStampedAsTls) {
  message_repetition_test = capture_seen;
  receive(request("BYE"), "ws", phone, "tcp:8");
  EXPECT_EQ(seen.transport.value, 3u);
  EXPECT_TRUE(seen.authenticated);
  EXPECT_TRUE(seen.webrtc);
  EXPECT_EQ(s(seen.connection), "tcp:8");
  EXPECT_EQ(seen.source.to_string(), phone.to_string());
  receive(request("BYE"), "udp");
  EXPECT_EQ(seen.transport.value, 1u);
  EXPECT_FALSE(seen.authenticated);
  EXPECT_FALSE(seen.webrtc);
}

TEST_F(SipReception, RepetitionsAreAbsorbed) {
  routing_log_levels levels;
  log_capture log;
  message_repetition_test = [](const sip_message&) { return true; };
  receive(request("BYE"));
  receive("SIP/2.0 200 Ok\r\nVia: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bK-x\r\nCall-ID: r\r\nCSeq: 1 MESSAGE\r\n\r\n");
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(calls_of("out_im_response").empty());
  EXPECT_TRUE(log.has("Message repetition, packet dropped"));
}

TEST_F(SipReception, PacketsOfACallPortAreTracedToIt) {
  const int32_t index = allocate_call_port(str("rx-1@192.0.2.7"), str());
  call_port_at(index)->local_party.set(str("<sip:200@pbx.example.com>;tag=l1"));
  call_port_at(index)->remote_party.set(str("<sip:100@pbx.example.com>;tag=f1"));
  call_port_at(index)->domain_id = 4;
  message_repetition_test = capture_seen;
  receive(request("INFO", "", "sip:200@pbx.example.com"));
  EXPECT_EQ(seen.port, index);
  EXPECT_EQ(seen.domain, 4);
  EXPECT_TRUE(seen.rx_logged);
  // Kept for the leg's capture until one starts, with both ends.
  const pcap_pending_list& kept = call_port_at(index)->pcap_pending;
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept.packets.front().packet.left(5) == str("INFO "));
  EXPECT_FALSE(kept.packets.front().source.address.empty());
}

TEST_F(SipReception, BlockedAgentListIsParsedAndLogged) {
  routing_log_levels levels;
  log_capture log;
  settings[reg_blacklist_user_agent] = str("scanner \"bad agent\" x\\ y");
  receive(request("BYE", "User-Agent: bad agent\r\n"));  // token cut at the blank: "bad"
  EXPECT_TRUE(log.has("Ignore traffic from user-agents \"bad agent\" \"scanner\" \"x y\""));
  EXPECT_EQ(sent_statuses(), std::vector<int>{481});
  sent.clear();
  receive(request("BYE", "User-Agent: scanner/2\r\n"));
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(log.has("Traffic from 192.0.2.7 ignored because of user-agent scanner"));

  settings[reg_blacklist_user_agent] = str();
  log.reset();
  receive(request("BYE", "User-Agent: scanner/2\r\n"));
  EXPECT_EQ(sent_statuses(), std::vector<int>{481});
  EXPECT_TRUE(log.has("Ignore traffic from user-agents "));
}

TEST(AddViaReceived, Table) {
  struct row {
    const char* via;
    const char* source;
    int port;
    const char* expected;
    const char* received;
  };
  const row rows[] = {
      {"SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK-1;rport", "192.0.2.7", 40000,
       "SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK-1;rport=40000;received=192.0.2.7", "192.0.2.7"},
      {"SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK-1", "192.0.2.7", 40000,
       "SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK-1;rport=40000;received=192.0.2.7", "192.0.2.7"},
      {"SIP/2.0/UDP [2001:db8::5]:5060;branch=z9hG4bK-1", "2001:db8::7", 5060,
       "SIP/2.0/UDP [2001:db8::5]:5060;branch=z9hG4bK-1;received=2001:db8::7", "2001:db8::7"},
      {"SIP/2.0/UDP [2001:DB8::7]:5060;branch=z9hG4bK-1", "2001:db8::7", 5060,
       "SIP/2.0/UDP [2001:DB8::7]:5060;branch=z9hG4bK-1", ""},
      {"SIP/2.0/UDP 192.0.2.7:5060;branch=z9hG4bK-1", "192.0.2.7", 5060,
       "SIP/2.0/UDP 192.0.2.7:5060;branch=z9hG4bK-1", ""},
      {"SIP/2.0/UDP 192.0.2.7:5060;branch=z9hG4bK-1;rport=1", "192.0.2.7", 6000,
       "SIP/2.0/UDP 192.0.2.7:5060;branch=z9hG4bK-1;rport=6000", ""},
      {"SIP/2.0/TCP host.example.com;x=\"a;rport\";rport", "192.0.2.7", 5,
       "SIP/2.0/TCP host.example.com;x=\"a;rport\";rport=5;received=192.0.2.7", "192.0.2.7"},
      {"SIP/2.0/UDP", "192.0.2.7", 5, "SIP/2.0/UDP;rport=5;received=192.0.2.7", "192.0.2.7"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.via);
    sip_message m;
    m.via.push_back(str(r.via));
    m.via.push_back(str("SIP/2.0/UDP second"));
    add_via_received(m, endpoint(r.source, r.port));
    EXPECT_EQ(s(m.via[0]), r.expected);
    EXPECT_EQ(s(m.via[1]), "SIP/2.0/UDP second");
    EXPECT_EQ(s(m.received), r.received);
  }
  sip_message none;
  add_via_received(none, phone);
  EXPECT_TRUE(none.via.empty());
}

TEST(LocalPlaceholderUri, TransportOnlyOffUdp) {
  EXPECT_EQ(s(local_placeholder_uri(str("udp:3")).to_string()), "sip:{x-pre-adr}:{x-pre-port}");
  for (const char* c : {"tls:5", "tcp:1", "ws", ""}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(s(local_placeholder_uri(str(c)).to_string()),
              "sip:{x-pre-adr}:{x-pre-port};transport={x-pre-trans}");
  }
}

// RFC 4475 (torture tests) and RFC 5118 (IPv6 torture tests), in the forms
// that matter to reception: each is either routed, answered or dropped, and
// nothing crashes, hangs or reads past the packet.
TEST_F(SipReception, TortureMessagesPassReceptionWithoutHarm) {
  // Over UDP from an unknown phone, each ends as: the statuses routing
  // sent, "leg" (a new call leg), "registrar", or nothing at all.
  struct torture {
    const char* name;
    const char* over_udp;
    std::string text;
  };
  const std::vector<torture> messages = {
      {"4475 3.1.1.1 wsinv", "481",
       "INVITE sip:vivekg@chair-dnrc.example.com;unknownparam SIP/2.0\r\nTO :\r\n"
       " sip:vivekg@chair-dnrc.example.com ;   tag    = 1918181833n\r\nfrom   : \"J Rosenberg \\\\\\\"\"       "
       "<sip:jdrosen@example.com>\r\n  ;\r\n  tag = 98asjd8\r\nMaX-fOrWaRdS: 0068\r\nCall-ID: wsinv.ndaksdj@192.0.2.1\r\n"
       "Content-Length   : 150\r\ncseq: 0009\r\n  INVITE\r\nVia  : SIP  /   2.0\r\n /UDP\r\n    192.0.2.2;branch=390skdjuw\r\n"
       "s :\r\nNewFangledHeader:   newfangled value\r\n continued newfangled value\r\nUnknownHeaderWithUnusualValue: ;;,,;;,;\r\n"
       "Content-Type: application/sdp\r\nRoute:\r\n <sip:services.example.com;lr;unknownwith=value;unknown-no-value>\r\n"
       "v:  SIP  / 2.0  / TCP     spindle.example.com   ;\r\n  branch  =   z9hG4bK9ikj8  ,\r\n SIP  /    2.0   / UDP  "
       "192.168.255.111   ; branch=\r\n z9hG4bK30239\r\nm:\"Quoted string \\\"\\\"\" <sip:jdrosen@example.com> ; newparam =\r\n"
       "      newvalue ;\r\n  secondparam ; q = 0.33\r\n\r\nv=0\r\no=mhandley 29739 7272939 IN IP4 192.0.2.3\r\ns=-\r\n"
       "c=IN IP4 192.0.2.4\r\nt=0 0\r\nm=audio 49217 RTP/AVP 0 12\r\nm=video 3227 RTP/AVP 31\r\na=rtpmap:31 LPC\r\n"},
      {"4475 3.1.1.2 intmeth", "501",
       "!interesting-Method0123456789_*+`.%indeed'~ sip:1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*:&it+has=1,"
       "weird!*pas$wo~d_too.(doesn't-it)@example.com SIP/2.0\r\nVia: SIP/2.0/TCP host1.example.com;branch=z9hG4bK-.!%66*_+`'~\r\n"
       "To: \"BEL:\\\x07 NUL:\\\x00 DEL:\\\x7f\" <sip:1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*@example.com>\r\n"
       "From: token1~` token2'+_ token3*%!.- <sip:mundane@example.com>;fromParam''~+*_!.-%=\"\xd1\x80\xd0\xb0\xd0\xb1\xd0"
       "\xbe\xd1\x82\xd0\xb0\xd1\x8e\xd1\x89\xd0\xb8\xd0\xb9\";tag=_token~1'+`*%!-.\r\nCall-ID: intmeth.word%ZK-!.*_+'@word`~)"
       "(><:\\/\"][?}{\r\nCSeq: 139122385 !interesting-Method0123456789_*+`.%indeed'~\r\nMax-Forwards: 255\r\n"
       "extensionHeader-!.%*+_`'~: \xef\xbb\xbf\xe5\xa4\xa7\xe5\x81\x9c\xe9\x9b\xbb\r\nContent-Length: 0\r\n\r\n"},
      {"4475 3.1.1.3 esc01", "",
       "OPTIONS sip:%73ip%3aurn%3auuid%3a@example.com SIP/2.0\r\nTo: sip:%75se%72@example.com\r\n"
       "From: <sip:I%20have%20spaces@example.net>;tag=938\r\nMax-Forwards: 87\r\ni: esc01.239409asdfakjkn23onasd0-3234\r\n"
       "CSeq: 234234 OPTIONS\r\nVia: SIP/2.0/UDP host5.example.net;branch=z9hG4bKkdjuw\r\nC: application/sdp\r\n"
       "Contact:\r\n  <sip:cal%6Cer@host5.example.net;%6C%72;n%61me=v%61lue%25%34%31>\r\nContent-Length: 0\r\n\r\n"},
      {"4475 3.1.1.4 escnull", "500",
       std::string("REGISTER sip:example.com SIP/2.0\r\nTo: sip:null-%00-null@example.com\r\n"
                   "From: sip:null-%00-null@example.com;tag=839923423\r\nMax-Forwards: 70\r\n"
                   "Call-ID: escnull.39203ndfvkjdasfkq3w4otrq0adsfdfnavd\r\nCSeq: 14398234 REGISTER\r\n"
                   "Via: SIP/2.0/UDP host5.example.com;branch=z9hG4bKkdjuw\r\nContact: <sip:%00@host5.example.com>\r\n"
                   "Contact: <sip:%00%00@host5.example.com>\r\nL:0\r\n\r\n")},
      {"4475 3.1.1.6 lwsdisp", "",
       "OPTIONS sip:user@example.com SIP/2.0\r\nTo: sip:user@example.com\r\nFrom: caller<sip:caller@example.com>;tag=323\r\n"
       "Max-Forwards: 70\r\nCall-ID: lwsdisp.1234abcd@funky.example.com\r\nCSeq: 60 OPTIONS\r\n"
       "Via: SIP/2.0/UDP funky.example.com;branch=z9hG4bKkdjuw\r\nl: 0\r\n\r\n"},
      {"4475 3.1.1.9 semiuri", "",
       "OPTIONS sip:user;par=u%40example.net@example.com SIP/2.0\r\nTo: sip:j_user@example.com\r\n"
       "From: sip:caller@example.org;tag=33242\r\nMax-Forwards: 3\r\nCall-ID: semiuri.0ha0isndaksdj\r\nCSeq: 8 OPTIONS\r\n"
       "Accept: application/sdp, application/pkcs7-mime,\r\n        multipart/mixed, multipart/signed,\r\n"
       "        message/sip, message/sipfrag\r\nVia: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bKkdjuw\r\nl: 0\r\n\r\n"},
      {"4475 3.1.1.11 mpart01", "403",
       "MESSAGE sip:kumiko@example.org SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK-d87543-4dade06d0bdb11ee-1--d87543-;rport\r\n"
       "Max-Forwards: 70\r\nRoute: <sip:127.0.0.1:5080>\r\nIdentity: r5mwreLuyDRYBi/0TiPwEsY3rEVsk/G2WxhgTV1PF7hHuLIK0YWVKZhKv9Mj8UeXqkMVbnVq37CD+813gvYjcBUaZngQmXc9WNZSDNGCzA+fWl9MEUHWIZo1CeJebdY/XlgKeTa0Olvq0rt70Q5jiSfbqMJmQFteeivUhkMWYUA=\r\n"
       "Contact: <sip:fluffy@127.0.0.1:5070>\r\nTo: <sip:kumiko@example.org>\r\nFrom: <sip:fluffy@example.com>;tag=2fb0dcc9\r\n"
       "Call-ID: 3d9485ad0c49859b@Zmx1ZmZ5LW1hYy0xNi5sb2NhbA..\r\nCSeq: 1 MESSAGE\r\n"
       "Content-Transfer-Encoding: binary\r\nContent-Type: multipart/mixed;boundary=7a9cbec02ceef655\r\n"
       "Date: Sat, 15 Oct 2005 04:44:56 GMT\r\nUser-Agent: SIPimp.org/0.2.5 (curses)\r\nContent-Length: 70\r\n\r\n"
       "--7a9cbec02ceef655\r\nContent-Type: text/plain\r\n\r\nHello\r\n--7a9cbec02ceef655--\r\n"},
      {"4475 3.1.1.13 unreason", "",
       "SIP/2.0 200 = 2**3 * 5**2 \xd0\xbd\xd0\xbe \xd1\x81\xd1\x82\xd0\xbe \xd0\xb4\xd0\xb5\xd0\xb2\xd1\x8f\xd0\xbd\xd0\xbe\xd1"
       "\x81\xd1\x82\xd0\xbe \xd0\xb4\xd0\xb5\xd0\xb2\xd1\x8f\xd1\x82\xd1\x8c - \xd0\xbf\xd1\x80\xd0\xbe\xd1\x81\xd1\x82\xd0\xbe\xd0"
       "\xb5\r\nVia: SIP/2.0/UDP 192.0.2.198;branch=z9hG4bK1324923\r\nCall-ID: unreason.1234ksdfak3j2erwedfsASdf\r\n"
       "CSeq: 35 INVITE\r\nFrom: sip:user@example.com;tag=11141343\r\nTo: sip:user@example.edu;tag=2229\r\nContent-Length: 154\r\n"
       "Content-Type: application/sdp\r\nContact: <sip:user@host198.example.com>\r\n\r\nv=0\r\n"},
      {"4475 3.1.1.14 noreason", "",
       "SIP/2.0 100 \r\nVia: SIP/2.0/UDP 192.0.2.105;branch=z9hG4bK2398ndaoe\r\nCall-ID: noreason.asndj203insdf99223ndf\r\n"
       "CSeq: 35 INVITE\r\nFrom: <sip:user@example.com>;tag=39ansfi3\r\nTo: <sip:user@example.edu>;tag=902jndnke3\r\n"
       "Content-Length: 0\r\nContact: <sip:user@host105.example.com>\r\n\r\n"},
      {"4475 3.1.2.1 badinv01", "leg",
       "INVITE sip:user@example.com SIP/2.0\r\nTo: sip:j.user@example.com\r\nFrom: sip:caller@example.net;tag=134161461246\r\n"
       "Max-Forwards: 7\r\nCall-ID: badinv01.0ha0isndaksdjasdf3234nas\r\nCSeq: 8 INVITE\r\n"
       "Via: SIP/2.0/UDP 192.0.2.15;;,;,,\r\nContact: \"Joe\" <sip:joe@example.org>;;;;\r\nContent-Length: 152\r\n"
       "Content-Type: application/sdp\r\n\r\nv=0\r\no=- 933 2 IN IP4 192.0.2.15\r\n"},
      {"4475 3.1.2.2 clerr", "leg",
       "INVITE sip:user@example.com SIP/2.0\r\nMax-Forwards: 80\r\nTo: sip:j.user@example.com\r\n"
       "From: sip:caller@example.net;tag=93942939o2\r\nContact: <sip:caller@hungry.example.net>\r\n"
       "Call-ID: clerr.0ha0isndaksdjweiafasdk3\r\nCSeq: 8 INVITE\r\nVia: SIP/2.0/UDP host5.example.com;branch=z9hG4bK-39234-23523\r\n"
       "Content-Type: application/sdp\r\nContent-Length: 9999\r\n\r\nv=0\r\n"},
      {"4475 3.1.2.3 scalar02", "registrar",
       "REGISTER sip:example.com SIP/2.0\r\nVia: SIP/2.0/TCP host129.example.com;branch=z9hG4bK342sdfoi3\r\n"
       "To: <sip:user@example.com>\r\nFrom: <sip:user@example.com>;tag=239232jh3\r\nCSeq: 36893488147419103232 REGISTER\r\n"
       "Call-ID: scalar02.23o0pd9vanlq3wnrlnewofjas9ui32\r\nMax-Forwards: 300\r\nExpires: 1000000000000000000000000000\r\n"
       "Contact: <sip:user@host129.example.com>\r\n  ;expires=280297596632815\r\nContent-Length: 0\r\n\r\n"},
      {"4475 3.1.2.4 scalarlg", "",
       "SIP/2.0 503 Service Unavailable\r\nVia: SIP/2.0/TCP host129.example.com;branch=z9hG4bKzzxdiwo34sw;received=192.0.2.129\r\n"
       "To: <sip:user@example.com>\r\nFrom: <sip:other@example.net>;tag=2easdjfejw\r\nCSeq: 9292394834772304023312 OPTIONS\r\n"
       "Call-ID: scalarlg.noase0of0234hn2qofoaf0232aewf2394r\r\nRetry-After: 949302838503028349304023988\r\n"
       "Warning: 1812 overture \"In Progress\"\r\nContent-Length: 0\r\n\r\n"},
      {"4475 3.1.2.5 quotbal", "leg",
       "INVITE sip:user@example.com SIP/2.0\r\nTo: \"Mr. J. User <sip:j.user@example.com>\r\n"
       "From: sip:caller@example.net;tag=93334\r\nMax-Forwards: 10\r\nCall-ID: quotbal.aksdj\r\nContact: <sip:caller@host59.example.net>\r\n"
       "CSeq: 8 INVITE\r\nVia: SIP/2.0/UDP 192.0.2.59:5050;branch=z9hG4bKkdjuw39234\r\nContent-Length: 0\r\n\r\n"},
      {"4475 3.1.2.6 ltgtruri", "leg",
       "INVITE <sip:user@example.com> SIP/2.0\r\nTo: sip:user@example.com\r\nFrom: sip:caller@example.net;tag=39291\r\n"
       "Max-Forwards: 23\r\nCall-ID: ltgtruri.1@192.0.2.5\r\nCSeq: 1 INVITE\r\nVia: SIP/2.0/UDP 192.0.2.5\r\n"
       "Contact: <sip:caller@host5.example.net>\r\nl: 0\r\n\r\n"},
      {"4475 3.1.2.7 lwsruri", "481",
       "INVITE sip:user@example.com; lr SIP/2.0\r\nTo: sip:user@example.com;tag=3xfe-9921883-z9f\r\n"
       "From: sip:caller@example.net;tag=231413434\r\nMax-Forwards: 5\r\nCall-ID: lwsruri.asdfasdoeoi2323-asdfwrn23-asd834rk423\r\n"
       "CSeq: 2130706432 INVITE\r\nVia: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bKkdjuw2395\r\n"
       "Contact: <sip:caller@host1.example.net>\r\nl: 0\r\n\r\n"},
      {"4475 3.1.2.9 lwsstart", "leg",
       "INVITE  sip:user@example.com  SIP/2.0\r\nMax-Forwards: 8\r\nTo: sip:user@example.com\r\n"
       "From: sip:caller@example.net;tag=8814\r\nCall-ID: lwsstart.dfknq234oi243099adsdfnawe3@example.com\r\nCSeq: 1893884 INVITE\r\n"
       "Via: SIP/2.0/UDP host1.example.com;branch=z9hG4bKkdjuw3923\r\nContact: <sip:caller@host1.example.net>\r\nl: 0\r\n\r\n"},
      {"4475 3.1.2.10 trws", "",
       "OPTIONS sip:remote-target@example.com SIP/2.0  \r\nVia: SIP/2.0/TCP host1.example.com;branch=z9hG4bK299342093\r\n"
       "To: <sip:remote-target@example.com>\r\nFrom: <sip:local-resource@example.com>;tag=329429089\r\n"
       "Call-ID: trws.oicu34958239neffasdhr2345r\r\nAccept: application/sdp\r\nCSeq: 238923 OPTIONS\r\nMax-Forwards: 70\r\n"
       "Content-Length: 0\r\n\r\n"},
      {"4475 3.1.2.12 regbadct", "registrar",
       "REGISTER sip:example.com SIP/2.0\r\nTo: sip:user@example.com\r\nFrom: sip:user@example.com;tag=998332\r\n"
       "Max-Forwards: 70\r\nCall-ID: regbadct.k345asrl3fdbv@10.0.0.1\r\nCSeq: 1 REGISTER\r\nVia: SIP/2.0/UDP 135.180.130.133:5060;branch=z9hG4bKkdjuw\r\n"
       "Contact: sip:user@example.com?Route=%3Csip:sip.example.com%3E\r\nl: 0\r\n\r\n"},
      {"4475 3.1.2.13 badaspec", "",
       "OPTIONS sip:user@example.org SIP/2.0\r\nVia: SIP/2.0/UDP host4.example.com:5060;branch=z9hG4bKkdju43234\r\n"
       "Max-Forwards: 70\r\nFrom: \"Bell, Alexander\" <sip:a.g.bell@example.com>;tag=433423\r\n"
       "To: \"Watson, Thomas\" < sip:t.watson@example.org >\r\nCall-ID: badaspec.sdf0234n2nds0a099u23h3hnnw009cdkne3\r\n"
       "Accept: application/sdp\r\nCSeq: 3923239 OPTIONS\r\nl: 0\r\n\r\n"},
      {"4475 3.1.2.15 badvers", "",
       "OPTIONS sip:t.watson@example.org SIP/7.0\r\nVia:     SIP/7.0/UDP c.example.com;branch=z9hG4bKkdjuw\r\n"
       "Max-Forwards:     70\r\nFrom:    A. Bell <sip:a.g.bell@example.com>;tag=qweoiqpe\r\nTo:      T. Watson <sip:t.watson@example.org>\r\n"
       "Call-ID: badvers.31417@c.example.com\r\nCSeq:    1 OPTIONS\r\nl: 0\r\n\r\n"},
      {"4475 3.1.2.16 mismatch01", "",
       "OPTIONS sip:user@example.com SIP/2.0\r\nTo: sip:j.user@example.com\r\nFrom: sip:caller@example.net;tag=34525\r\n"
       "Max-Forwards: 6\r\nCall-ID: mismatch01.dj0234sxdfl3\r\nCSeq: 8 INVITE\r\nVia: SIP/2.0/UDP host.example.com;branch=z9hG4bKkdjuw\r\n"
       "l: 0\r\n\r\n"},
      {"4475 3.1.2.17 mismatch02", "501",
       "NEWMETHOD sip:user@example.com SIP/2.0\r\nTo: sip:j.user@example.com\r\nFrom: sip:caller@example.net;tag=34525\r\n"
       "Max-Forwards: 6\r\nCall-ID: mismatch02.dj0234sxdfl3\r\nCSeq: 8 INVITE\r\nContact: <sip:caller@host.example.net>\r\n"
       "Via: SIP/2.0/UDP host.example.net;branch=z9hG4bKkdjuw\r\nContent-Type: application/sdp\r\nl: 138\r\n\r\nv=0\r\n"},
      {"4475 3.1.2.19 bigcode", "",
       "SIP/2.0 4294967301 better not break the receiver\r\nVia: SIP/2.0/UDP 192.0.2.105;branch=z9hG4bK2398ndaoe\r\n"
       "Call-ID: bigcode.asdof3uj203asdnf3429uasdhfas3ehjasdfas9i\r\nCSeq: 353494 INVITE\r\nFrom: <sip:user@example.com>;tag=39ansfi3\r\n"
       "To: <sip:user@example.edu>;tag=902jndnke3\r\nContent-Length: 0\r\nContact: <sip:user@host105.example.com>\r\n\r\n"},
      {"4475 3.3.1 insuf (no Via, no Call-ID)", "",
       "INVITE sip:user@example.com SIP/2.0\r\nCSeq: 193942 INVITE\r\nTo: sip:user@example.com\r\n"
       "From: sip:caller@example.net;tag=3ksdfasd\r\nMax-Forwards: 70\r\nContact: <sip:caller@host1.example.net>\r\nl: 0\r\n\r\n"},
      {"4475 3.3.15 sdp01 (unsupported body)", "leg",
       "INVITE sip:user@example.com SIP/2.0\r\nTo: sip:j_user@example.com\r\nContact: <sip:caller@host15.example.net>\r\n"
       "From: sip:caller@example.net;tag=234\r\nMax-Forwards: 5\r\nCall-ID: sdp01.ndaksdj9342dasdd\r\nAccept: text/nobodyKnowsThis\r\n"
       "CSeq: 8 INVITE\r\nVia: SIP/2.0/UDP 192.0.2.15;branch=z9hG4bKkdjuw\r\nContent-Length: 150\r\nContent-Type: application/sdp\r\n\r\n"
       "v=0\r\no=mhandley 29739 7272939 IN IP4 192.0.2.5\r\ns=-\r\nc=IN IP4 192.0.2.5\r\nt=0 0\r\nm=audio 49217 RTP/AVP 0\r\n"},
      {"4475 3.3.16 inv2543", "400",
       "INVITE sip:UserB@example.com SIP/2.0\r\nVia: SIP/2.0/UDP iftgw.example.com\r\nFrom: <sip:+13035551111@ift.client.example.net;user=phone>\r\n"
       "Record-Route: <sip:UserB@example.com;maddr=ss1.example.com>\r\nTo: sip:+16505552222@ss1.example.net;user=phone\r\n"
       "Call-ID: inv2543.1717@ift.client.example.com\r\nCSeq: 56 INVITE\r\nContent-Type: application/sdp\r\n\r\nv=0\r\n"},
      {"4475 3.1.1.12 unksm2 (unknown scheme in To)", "500",
       "REGISTER sip:example.com SIP/2.0\r\nTo: isbn:2983792873\r\nFrom: <http://www.example.com>;tag=3234233\r\n"
       "Call-ID: unksm2.daksdj@hyphenated-host.example.com\r\nCSeq: 234902 REGISTER\r\nMax-Forwards: 70\r\n"
       "Via: SIP/2.0/UDP 192.0.2.21:5060;branch=z9hG4bKkdjuw\r\nContact: <name:John_Smith>\r\nl: 0\r\n\r\n"},
      {"4475 3.1.2.11 escruri (escaped headers in Request-URI)", "leg",
       "INVITE sip:user@example.com?Route=%3Csip:example.com%3E SIP/2.0\r\nTo: sip:user@example.com\r\n"
       "From: sip:caller@example.net;tag=341518\r\nMax-Forwards: 7\r\nContact: <sip:caller@host39923.example.net>\r\n"
       "Call-ID: escruri.23940-asdfhj-aje3br-234q098w-fawerh2q-h4n5\r\nCSeq: 149209342 INVITE\r\n"
       "Via: SIP/2.0/UDP host-of-the-hour.example.com;branch=z9hG4bKkdjuw\r\nl: 0\r\n\r\n"},
      {"4475 3.1.1.7 longreq (long header values)", "leg",
       "INVITE sip:user@example.com SIP/2.0\r\nTo: \"I have a user name of " + std::string(3000, 'x') +
           "\" <sip:user@example.com>\r\nFrom: sip:caller@example.net;tag=" + std::string(2000, 'y') +
           "\r\nCall-ID: longreq.one" + std::string(1000, 'z') + "@example.com\r\nCSeq: 3882340 INVITE\r\n"
           "Via: SIP/2.0/TCP sip33.example.com\r\n" + std::string(40, 'v') + ": x\r\nContact: <sip:amazinglylongcallername" +
           std::string(500, 'c') + "@host5.example.net>\r\nMax-Forwards: 70\r\nl: 0\r\n\r\n"},
      {"5118 4.1 ipv6-good", "registrar",
       "REGISTER sip:[2001:db8::10] SIP/2.0\r\nTo: sip:user@example.com\r\nFrom: sip:user@example.com;tag=81x2\r\n"
       "Via: SIP/2.0/UDP [2001:db8::9:1];branch=z9hG4bKas3-111\r\nCall-ID: SSG9559905523997077@hlau_4100\r\nMax-Forwards: 70\r\n"
       "Contact: \"Caller\" <sip:caller@[2001:db8::1]>\r\nCSeq: 98176 REGISTER\r\nContent-Length: 0\r\n\r\n"},
      {"5118 4.2 port-ambiguous", "registrar",
       "REGISTER sip:[2001:db8::10:5070] SIP/2.0\r\nTo: sip:user@example.com\r\nFrom: sip:user@example.com;tag=81x2\r\n"
       "Via: SIP/2.0/UDP [2001:db8::9:1];branch=z9hG4bKas3-111\r\nCall-ID: SSG9559905523997077@hlau_4100\r\n"
       "Contact: \"Caller\" <sip:caller@[2001:db8::1]>\r\nMax-Forwards: 70\r\nCSeq: 98176 REGISTER\r\nContent-Length: 0\r\n\r\n"},
      {"5118 4.3 port-unambiguous", "registrar",
       "REGISTER sip:[2001:db8::10]:5070 SIP/2.0\r\nTo: sip:user@example.com\r\nFrom: sip:user@example.com;tag=81x2\r\n"
       "Via: SIP/2.0/UDP [2001:db8::9:1];branch=z9hG4bKas3-111\r\nCall-ID: SSG9559905523997077@hlau_4100\r\n"
       "Contact: \"Caller\" <sip:caller@[2001:db8::1]>\r\nMax-Forwards: 70\r\nCSeq: 98176 REGISTER\r\nContent-Length: 0\r\n\r\n"},
      {"5118 4.4.1 ipv6-bad (no brackets)", "registrar",
       "REGISTER sip:2001:db8::10 SIP/2.0\r\nTo: sip:user@example.com\r\nFrom: sip:user@example.com;tag=81x2\r\n"
       "Via: SIP/2.0/UDP [2001:db8::9:1];branch=z9hG4bKas3-111\r\nCall-ID: SSG9559905523997077@hlau_4100\r\n"
       "Contact: \"Caller\" <sip:caller@[2001:db8::1]>\r\nMax-Forwards: 70\r\nCSeq: 98176 REGISTER\r\nContent-Length: 0\r\n\r\n"},
      {"5118 4.5 via-received-param-with-delim", "481",
       "BYE sip:[2001:db8::10] SIP/2.0\r\nTo: sip:user@example.com;tag=bd76ya\r\nFrom: sip:user@example.com;tag=81x2\r\n"
       "Via: SIP/2.0/UDP [2001:db8::9:1];received=[2001:db8::9:255];branch=z9hG4bKas3-111\r\n"
       "Call-ID: SSG9559905523997077@hlau_4100\r\nMax-Forwards: 70\r\nCSeq: 321 BYE\r\nContent-Length: 0\r\n\r\n"},
      {"5118 4.6 via-received-param-no-delim", "",
       "OPTIONS sip:[2001:db8::10] SIP/2.0\r\nTo: sip:user@example.com\r\nFrom: sip:user@example.com;tag=81x2\r\n"
       "Via: SIP/2.0/UDP [2001:db8::9:1];received=2001:db8::9:255;branch=z9hG4bKas3\r\nCall-ID: SSG95523997077@hlau_4100\r\n"
       "Max-Forwards: 70\r\nContact: \"Caller\" <sip:caller@[2001:db8::9:1]>\r\nCSeq: 921 OPTIONS\r\nContent-Length: 0\r\n\r\n"},
      {"5118 4.7 mult-ip-in-header", "481",
       "BYE sip:user@host.example.net SIP/2.0\r\nVia: SIP/2.0/UDP [2001:db8::9:1]:6050;branch=z9hG4bKas3-111\r\n"
       "Via: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bKjhja8781hjuaij65144\r\nVia: SIP/2.0/TCP [2001:db8::9:255];branch=z9hG4bK451jj;"
       "received=192.0.2.200\r\nCall-ID: 997077@lau_4100\r\nMax-Forwards: 70\r\nCSeq: 89187 BYE\r\n"
       "To: sip:user@example.net;tag=9817--94\r\nFrom: sip:user@example.com;tag=81x2\r\nContent-Length: 0\r\n\r\n"},
      {"5118 4.8 mult-ip-in-sdp", "leg",
       "INVITE sip:user@[2001:db8::10] SIP/2.0\r\nTo: sip:user@[2001:db8::10]\r\nFrom: sip:user@example.com;tag=81x2\r\n"
       "Via: SIP/2.0/UDP [2001:db8::20];branch=z9hG4bKas3-111\r\nCall-ID: SSG9559905523997077@hlau_4100\r\n"
       "Contact: \"Caller\" <sip:caller@[2001:db8::20]>\r\nCSeq: 8612 INVITE\r\nMax-Forwards: 70\r\n"
       "Content-Type: application/sdp\r\nContent-Length: 268\r\n\r\nv=0\r\no=assistant 971731711378798081 0 IN IP6 2001:db8::20\r\n"
       "s=Live video feed for today's meeting\r\nc=IN IP6 2001:db8::20\r\nt=3338481189 3370017201\r\nm=audio 6000 RTP/AVP 2\r\n"
       "a=rtpmap:2 G726-32/8000\r\nm=video 6024 RTP/AVP 107\r\na=rtpmap:107 H263-1998/90000\r\n"},
      {"5118 4.9 ipv4-mapped-ipv6", "leg",
       "INVITE sip:user@example.com SIP/2.0\r\nTo: sip:user@example.com\r\nFrom: sip:user@east.example.com;tag=81x2\r\n"
       "Via: SIP/2.0/UDP [::ffff:192.0.2.10]:19823;branch=z9hG4bKbh19\r\nVia: SIP/2.0/UDP [::ffff:192.0.2.2];branch=z9hG4bKas3-111\r\n"
       "Call-ID: SSG9559905523997077@hlau_4100\r\nContact: \"T. desk phone\" <sip:ted@[::ffff:192.0.2.2]>\r\nCSeq: 612 INVITE\r\n"
       "Max-Forwards: 70\r\nContent-Type: application/sdp\r\nContent-Length: 236\r\n\r\nv=0\r\no=assistant 971731711378798081 0 IN IP6 ::ffff:192.0.2.2\r\n"
       "c=IN IP6 ::ffff:192.0.2.2\r\nm=audio 6000 RTP/AVP 2\r\n"},
      {"5118 4.10 ipv6-bug-abnf-3-colons", "",
       "OPTIONS sip:[2001:db8:::192.0.2.1] SIP/2.0\r\nTo: sip:[2001:db8:::192.0.2.1]\r\nFrom: sip:user@example.com;tag=810x2\r\n"
       "Via: SIP/2.0/UDP lab1.east.example.com;branch=z9hG4bKas3-111\r\nCall-ID: G9559905523997077@hlau_4100\r\nCSeq: 689 OPTIONS\r\n"
       "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n"},
      {"5118 4.11 ipv6-correct-abnf-2-colons", "",
       "OPTIONS sip:[2001:db8::192.0.2.1] SIP/2.0\r\nTo: sip:[2001:db8::192.0.2.1]\r\nFrom: sip:user@example.com;tag=810x2\r\n"
       "Via: SIP/2.0/UDP lab1.east.example.com;branch=z9hG4bKas3-111\r\nCall-ID: G9559905523997077@hlau_4100\r\nCSeq: 689 OPTIONS\r\n"
       "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n"},
  };
  const std::vector<std::pair<const char*, ip_endpoint>> sources = {
      {"udp", endpoint("192.0.2.7", 5060)}, {"tcp", endpoint("2001:db8::9:1", 5060)}, {"ws", endpoint("::1", 443)}};
  for (const auto& [name, over_udp, text] : messages) {
    for (const auto& [transport, source] : sources) {
      SCOPED_TRACE(std::string(name) + " over " + transport);
      empty_tables();
      const uint64_t before = sip_packets_received;
      receive(text, transport, source, "udp:1");
      EXPECT_EQ(sip_packets_received, before + 1);
      std::string outcome;
      for (const sip_message& m : sent) {
        EXPECT_GE(m.status, 100);
        outcome += (outcome.empty() ? "" : " ") + std::to_string(m.status);
      }
      if (!calls_of("process_port_request").empty()) outcome += "leg";
      if (registrar_held() > 0) outcome += "registrar";
      if (std::string(transport) == "udp") {
        EXPECT_EQ(outcome, over_udp);
      }
    }
  }
}

}  // namespace
