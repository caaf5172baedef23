// The registrar's SIP half on its own: policy requests and held requests,
// refusals, the digest check and its interval, NAT flows, the hand-over to
// the control side (kinds 43 and 44) and the answers it sends, the records'
// removal and the lookup by source.
#include "server/registrar/registrar.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bus/post_registration.h"
#include "bus/setting_numbers.h"
#include "crypto/hmac.h"
#include "foundation/clock.h"
#include "foundation/quoted.h"
#include "server/core/registration.h"
#include "tests/server/server_standins.h"
#include "tests/support/log_capture.h"

namespace {

using namespace server_test;

struct up {
  int32_t kind;
  std::map<int32_t, std::string> f;
};
std::vector<up> ups;

void catch_up(const str& message) {
  str rest = message, payload;
  int32_t kind = -1;
  if (!soap_next_tlv(rest, kind, payload)) return;
  up u{kind, {}};
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(payload, tag, value)) u.f[tag] = s(value);
  ups.push_back(u);
}

std::vector<int32_t> up_kinds() {
  std::vector<int32_t> out;
  for (const up& u : ups) out.push_back(u.kind);
  return out;
}

struct reg_packet {
  std::string method = "REGISTER";
  std::string call_id = "reg-1@192.0.2.7";
  uint32_t cseq = 1;
  std::string contact = "<sip:100@192.0.2.7:5062>";
  std::vector<std::string> vias = {"SIP/2.0/UDP 192.0.2.7:5062;branch=z9hG4bK-1"};
  std::string extra;
  std::string transport = "udp";
  const char* source = "192.0.2.7";
  int source_port = 5062;
  std::string authorization;
};

sip_message make(const reg_packet& p) {
  std::string text = p.method + " sip:pbx.example.com SIP/2.0\r\n";
  for (const std::string& v : p.vias) text += "Via: " + v + "\r\n";
  text += "From: <sip:100@pbx.example.com>;tag=f1\r\n"
          "To: <sip:100@pbx.example.com>;tag=" + std::to_string(p.cseq) + "x\r\n"
          "Call-ID: " + p.call_id + "\r\n"
          "CSeq: " + std::to_string(p.cseq) + " " + p.method + "\r\n";
  if (!p.contact.empty()) text += "Contact: " + p.contact + "\r\n";
  if (!p.authorization.empty()) text += "Authorization: " + p.authorization + "\r\n";
  text += p.extra + "Content-Length: 0\r\n\r\n";
  sip_message m{t(text)};
  m.transport.value = p.transport == "udp" ? 1 : p.transport == "tcp" ? 2 : 3;
  m.source = endpoint(p.source, p.source_port);
  m.connection = t(p.transport + ":1");
  return m;
}

class Registrar : public server_fixture {
 protected:
  void SetUp() override {
    server_fixture::SetUp();
    out_post_observer = catch_up;
    reset();
  }
  // Empty tables and the settings as the control side sends them at start.
  void reset() {
    for (auto& [id, r] : reg_ins) r.timer.clear();
    empty_tables();
    ups.clear();
    settings[reg_reg_grace] = str("15");
    settings[reg_nat_udp] = str("30");
    settings[reg_nat_tcp2] = str("60");
    settings[reg_sub_expires] = str("3600");
    settings[reg_register_via_count] = str("true");
  }
  void TearDown() override {
    for (auto& [id, r] : reg_ins) r.timer.clear();
    server_fixture::TearDown();
  }

  // The record as request routing makes it, with the request handed over.
  reg_instance& receive(const reg_packet& p) {
    sip_message m = make(p);
    reg_instance& r = reg_ins[t(p.call_id)];
    r.call_id = t(p.call_id);
    handle_register_request(r, m);
    return r;
  }
  // The control side's policy for the record (kind 76).
  void policy(const reg_packet& p, bool allowed, bool no_auth = false, const char* networks = "") {
    str payload = soap_tlv(reg_msg::tag_call_id, t(p.call_id));
    payload += soap_tlv(reg_msg::tag_domain_id, str("3"));
    payload += soap_tlv(reg_msg::tag_no_auth, str(no_auth ? "true" : "false"));
    payload += soap_tlv(reg_msg::tag_accept, str(allowed ? "true" : "false"));
    payload += soap_tlv(reg_msg::tag_auth_addresses, str(networks));
    payload += soap_tlv(reg_msg::tag_realm, str("pbx.example.com"));
    payload += soap_tlv(reg_msg::tag_user_name, str("100"));
    payload += soap_tlv(reg_msg::tag_password, str("secret"));
    soap_register_policy_set(payload);
  }
  // Answers the last 401 of the record with the right password.
  static std::string authorization_for(const sip_message& challenge, const char* password = "secret") {
    const str www = challenge.get_header(str("WWW-Authenticate"), str());
    const str nonce = get_list_parameter(www.field_rest_by_set(1, str(" ")), str("nonce"), ',');
    const str response = digest_response(nonce, str("100"), str("pbx.example.com"), str(password), str("REGISTER"),
                                         str("sip:pbx.example.com"), str(), str(), str());
    return "Digest username=\"100\",realm=\"pbx.example.com\",nonce=\"" + s(nonce) +
           "\",uri=\"sip:pbx.example.com\",response=\"" + s(response) + "\"";
  }
  // Registers p through policy, challenge and control-side answer.
  reg_instance& register_fully(reg_packet p, int32_t granted = 3600) {
    receive(p);
    policy(p, true);
    EXPECT_EQ(sent_statuses(), std::vector<int>{401});
    p.cseq++;
    p.authorization = authorization_for(sent.back());
    reg_instance& r = receive(p);
    register_response(r, p.cseq, 200, str("OK"), granted);
    return r;
  }
  static int64_t due_seconds(timer& tm) {
    if (!tm.is_armed()) return -1;
    return (tm.position->first - static_cast<int64_t>(now_ns()) + 500000000) / 1000000000;
  }
};

TEST_F(Registrar, NewRecordDefaults) {
  reg_instance r;
  EXPECT_EQ(r.notify_cseq, 1);
  EXPECT_EQ(r.expires, 20);
  EXPECT_EQ(r.auth_countdown, 0);
  EXPECT_FALSE(r.policy_known);
}

TEST_F(Registrar, PolicyIsAskedOnceAndRequestsWait) {
  routing_log_levels levels;
  log_capture log;
  reg_packet p;
  reg_instance& r = receive(p);
  ASSERT_EQ(up_kinds(), std::vector<int32_t>{33});
  EXPECT_EQ(ups[0].f[19], "reg-1@192.0.2.7");
  EXPECT_EQ(ups[0].f[145], "udp:192.0.2.7:5062");
  EXPECT_EQ(ups[0].f[57], "<sip:100@pbx.example.com>;tag=f1");
  EXPECT_EQ(ups[0].f[132], "udp:1");
  EXPECT_EQ(due_seconds(r.timer), 15);
  for (uint32_t i = 2; i <= 11; i++) {
    p.cseq = i;
    receive(p);
  }
  EXPECT_EQ(up_kinds(), std::vector<int32_t>{33});
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(log.has("Security has 11 pending packets"));
  ASSERT_EQ(r.security_pending.size(), 10u);
  EXPECT_EQ(r.security_pending.front().cseq, 2u);
}

TEST_F(Registrar, ForbiddenRegistrationIsRefused) {
  reg_packet p;
  reg_instance& r = receive(p);
  policy(p, false);
  ASSERT_EQ(sent_statuses(), std::vector<int>{404});
  EXPECT_EQ(s(sent[0].get_header(str("Retry-After"), str())), "3600");
  EXPECT_EQ(due_seconds(r.timer), 1);
  EXPECT_EQ(up_kinds(), std::vector<int32_t>{33});
}

TEST_F(Registrar, ChallengeThenRegistration) {
  reg_packet p;
  p.extra = "User-Agent: phone/1\r\nSupported: path, outbound\r\nWWW-Contact: <http://192.0.2.7/a>\r\n"
            "WWW-Contact: <https://192.0.2.7/b>\r\n";
  reg_instance& r = receive(p);
  policy(p, true);
  ASSERT_EQ(sent_statuses(), std::vector<int>{401});
  EXPECT_EQ(due_seconds(r.timer), 15);
  EXPECT_EQ(r.auth_countdown, 0);
  ups.clear();
  p.cseq = 2;
  p.authorization = authorization_for(sent.back());
  receive(p);
  EXPECT_EQ(sent_statuses(), std::vector<int>{401});  // nothing new sent yet
  ASSERT_EQ(up_kinds(), std::vector<int32_t>{43});
  std::map<int32_t, std::string>& f = ups[0].f;
  EXPECT_EQ(f[132], "udp:1");
  EXPECT_EQ(f[19], "reg-1@192.0.2.7");
  EXPECT_EQ(f[36], "2");
  EXPECT_EQ(f[50], "3600");
  EXPECT_EQ(f[34], "<sip:100@192.0.2.7:5062>");
  EXPECT_EQ(f[4], std::string("\xc0\x00\x02\x07", 4));
  EXPECT_EQ(f[101], "5062");
  EXPECT_EQ(f[145], "udp");
  EXPECT_EQ(f[162], "https://192.0.2.7/b");
  EXPECT_EQ(f[154], "phone/1");
  EXPECT_EQ(f[142], "path,outbound");  // pieces trimmed
  EXPECT_EQ(f[153], "100");
  EXPECT_EQ(f.count(67), 0u);
  EXPECT_EQ(due_seconds(r.timer), 1);
  EXPECT_TRUE(r.path_supported);
  EXPECT_EQ(r.register_pending.size(), 1u);
  EXPECT_GE(r.auth_countdown, 95);
  EXPECT_LE(r.auth_countdown, 158);
  EXPECT_EQ(ipadr2regs.count(str("udp:192.0.2.7:5062")), 1u);

  sent.clear();
  register_response(r, 2, 200, str("OK"), 3600);
  ASSERT_EQ(sent_statuses(), std::vector<int>{200});
  sip_message& ok = sent[0];
  ASSERT_EQ(ok.contact.size(), 1u);
  const int advertised = ok.contact[0].get_parameter(str("expires")).to_int();
  EXPECT_GE(advertised, 3598);
  EXPECT_LE(advertised, 3602);
  EXPECT_EQ(s(ok.contact[0].get_uri().to_string()), "sip:100@192.0.2.7:5062");
  EXPECT_FALSE(ok.get_header(str("Date"), str()).empty());
  EXPECT_FALSE(ok.get_header(str("Server"), str()).empty());
  EXPECT_EQ(s(ok.get_header(str("Supported"), str())), "path");
  EXPECT_TRUE(ok.get_header(str("Require"), str()).empty());
  EXPECT_EQ(due_seconds(r.timer), 3615);
  EXPECT_TRUE(r.answered);
  EXPECT_TRUE(r.register_pending.empty());

  // The same refresh again is answered at once and only reported (kind 44).
  ups.clear();
  sent.clear();
  p.cseq = 3;
  p.authorization.clear();
  receive(p);
  ASSERT_EQ(up_kinds(), std::vector<int32_t>{44});
  EXPECT_EQ(ups[0].f[36], "3");
  EXPECT_EQ(ups[0].f.count(15), 1u);
  ASSERT_EQ(sent_statuses(), std::vector<int>{200});
  EXPECT_TRUE(sent[0].get_header(str("Date"), str()).empty());

  // A second answer for a CSeq already answered finds nothing.
  routing_log_levels levels;
  log_capture log;
  register_response(r, 2, 200, str("OK"), 3600);
  EXPECT_TRUE(log.has("RegisterResponse 2 not found"));
}

// Anything but an unchanged refresh from the same source proves the
// password again, even between the periodic checks.
TEST_F(Registrar, ChangedRequestsAreCheckedAgain) {
  struct row {
    const char* name;
    void (*change)(reg_packet&);
  } rows[] = {
      {"User-Agent", [](reg_packet& p) { p.extra = "User-Agent: other\r\n"; }},
      {"source port", [](reg_packet& p) { p.source_port = 5070; }},
      {"transport", [](reg_packet& p) {
         p.transport = "tcp";
         p.vias = {"SIP/2.0/TCP 192.0.2.7:5062;branch=z9hG4bK-1"};
       }},
      {"contact", [](reg_packet& p) { p.contact = "<sip:100@192.0.2.99:5062>"; }},
      {"removal", [](reg_packet& p) { p.extra = "Expires: 0\r\n"; }},
  };
  for (const row& x : rows) {
    SCOPED_TRACE(x.name);
    reset();
    reg_packet p;
    reg_instance& r = register_fully(p);
    ASSERT_TRUE(r.answered);
    ASSERT_GT(r.auth_countdown, 0);
    const std::string before = s(r.source.to_string());
    sent.clear();
    ups.clear();
    p.cseq = 10;
    x.change(p);
    receive(p);
    EXPECT_EQ(sent_statuses(), std::vector<int>{401});
    EXPECT_TRUE(ups.empty());
    EXPECT_EQ(s(r.source.to_string()), before);  // nothing moves before the proof
  }
}

TEST_F(Registrar, DigestComesBackAfterTheInterval) {
  reg_packet p;
  reg_instance& r = register_fully(p);
  int unchecked = 0;
  for (uint32_t cseq = 10; cseq < 400; cseq++) {
    sent.clear();
    p.cseq = cseq;
    receive(p);
    ASSERT_EQ(sent.size(), 1u);
    if (sent[0].status == 401) break;
    unchecked++;
  }
  EXPECT_GE(unchecked, 95);
  EXPECT_LE(unchecked, 158);
  EXPECT_EQ(r.auth_countdown, 0);
}

TEST_F(Registrar, PolicyWithoutAuthenticationNeverChecks) {
  reg_packet p;
  reg_instance& r = receive(p);
  policy(p, true, true);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(up_kinds(), (std::vector<int32_t>{33, 43}));
  EXPECT_EQ(r.auth_countdown, -1);
}

TEST_F(Registrar, NatFlowsAndExpiry) {
  struct row {
    const char* name;
    std::string transport;
    std::vector<std::string> vias;
    std::string extra;
    bool flow;
    const char* expires;
  } rows[] = {
      {"UDP with received", "udp", {"SIP/2.0/UDP 10.0.0.5:5062;branch=z9hG4bK-1;received=192.0.2.7"}, "", true, "30"},
      {"UDP removal keeps 0", "udp", {"SIP/2.0/UDP 10.0.0.5:5062;branch=z9hG4bK-1;received=192.0.2.7"},
       "Expires: 0\r\n", true, "0"},
      {"UDP rport without sent-by port", "udp", {"SIP/2.0/UDP 192.0.2.7;branch=z9hG4bK-1;rport=5062"}, "", true,
       "30"},
      {"UDP rport equal", "udp", {"SIP/2.0/UDP 192.0.2.7:5062;rport=5062;branch=z9hG4bK-1"}, "", false, "3600"},
      {"TCP", "tcp", {"SIP/2.0/TCP 192.0.2.7:5062;branch=z9hG4bK-1"}, "", true, "60"},
      {"two proxies", "udp",
       {"SIP/2.0/UDP 198.51.100.1;branch=z9hG4bK-2;received=1.2.3.4", "SIP/2.0/UDP 10.0.0.5:5062;branch=z9hG4bK-1"},
       "", false, "3600"},
  };
  for (const row& x : rows) {
    SCOPED_TRACE(x.name);
    reset();
    reg_packet p;
    p.transport = x.transport;
    p.vias = x.vias;
    p.extra = x.extra;
    reg_instance& r = receive(p);
    policy(p, true, true);
    ASSERT_EQ(up_kinds(), (std::vector<int32_t>{33, 43}));
    EXPECT_EQ(ups[1].f[50], x.expires);
    EXPECT_EQ(r.flow, x.flow);
  }
}

TEST_F(Registrar, SubscriptionsAndContacts) {
  reg_packet p;
  p.method = "SUBSCRIBE";
  p.extra = "Event: Dialog ; id=7\r\nSupported: EventList\r\nRecord-Route: <sip:proxy.example.com;lr>\r\n";
  reg_instance& r = receive(p);
  policy(p, true, true);
  ASSERT_EQ(up_kinds(), (std::vector<int32_t>{33, 43}));
  EXPECT_EQ(ups[1].f[49], "dialog");
  EXPECT_EQ(ups[1].f[94], "id=7");
  EXPECT_EQ(ups[1].f[50], "3600");
  EXPECT_EQ(ups[1].f[34], "<sip:proxy.example.com;lr>,<sip:100@192.0.2.7:5062>");
  ASSERT_EQ(r.route.size(), 2u);
  register_response(r, 1, 202, str("Accepted"), 600);
  ASSERT_EQ(sent_statuses(), std::vector<int>{200});
  EXPECT_EQ(s(sent[0].get_header(str("Require"), str())), "eventlist");
  const int advertised = sent[0].expires.to_int();
  EXPECT_GE(advertised, 598);
  EXPECT_LE(advertised, 602);
  ASSERT_EQ(sent[0].contact.size(), 1u);
  EXPECT_EQ(s(sent[0].contact[0].get_uri().to_string()), "sip:{x-pre-adr}:{x-pre-port};transport={x-pre-trans}");
}

TEST_F(Registrar, InactiveContactsAreNotHandedOver) {
  for (const char* contact : {"<sip:100@192.0.2.7;expires=0>", "<mailto:100@example.com>"}) {
    SCOPED_TRACE(contact);
    reset();
    reg_packet p;
    p.method = "SUBSCRIBE";
    p.contact = contact;
    receive(p);
    EXPECT_TRUE(ups.empty());
    EXPECT_TRUE(sent.empty());
  }
}

// A lone "*" with Expires 0 removes every binding of the account: it asks
// for the policy, proves the password like any other REGISTER and goes up
// as the contact "*" alone, without the Path in front of it; the route
// back to the device stays as the last binding left it.
TEST_F(Registrar, AStarRemovesTheBindingsOnlyAfterTheProof) {
  reg_packet p;
  p.extra = "Path: <sip:edge.example.com;lr>\r\n";
  reg_instance& r = register_fully(p);
  ASSERT_EQ(r.route.size(), 2u);
  const std::string route_before = s(r.route.back().to_string());
  for (const char* call_id : {"reg-1@192.0.2.7", "reg-2@192.0.2.7"}) {
    SCOPED_TRACE(call_id);
    reg_packet star = p;
    star.call_id = call_id;
    star.cseq = 20;
    star.contact = "*";
    star.extra = p.extra + "Expires: 0\r\n";
    star.authorization.clear();
    sent.clear();
    ups.clear();
    reg_instance& record = receive(star);
    if (record.policy_requested && !record.policy_known) {
      // A Call-ID of its own: the policy is asked for first.
      ASSERT_EQ(up_kinds(), std::vector<int32_t>{33});
      ups.clear();
      policy(star, true);
    }
    ASSERT_EQ(sent_statuses(), std::vector<int>{401});
    EXPECT_TRUE(ups.empty()) << "nothing goes up before the proof";
    star.cseq++;
    star.authorization = authorization_for(sent.back());
    receive(star);
    ASSERT_EQ(up_kinds(), std::vector<int32_t>{43});
    EXPECT_EQ(ups[0].f[34], "*");
    EXPECT_EQ(ups[0].f[50], "0");
    EXPECT_EQ(ups[0].f[153], "100");
    sent.clear();
    register_response(record, star.cseq, 200, str("Ok"), 0);
    ASSERT_EQ(sent_statuses(), std::vector<int>{200});
    EXPECT_TRUE(sent[0].contact.empty());
    EXPECT_EQ(due_seconds(record.timer), 0);
  }
  EXPECT_EQ(s(r.route.back().to_string()), route_before);
  // With a wrong password nothing goes up.
  reset();
  reg_packet star = p;
  star.contact = "*";
  star.extra = "Expires: 0\r\n";
  receive(star);
  policy(star, true);
  ups.clear();
  star.cseq++;
  star.authorization = authorization_for(sent.back(), "wrong");
  receive(star);
  EXPECT_TRUE(ups.empty());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[1].status == 401 || sent[1].status == 403) << sent[1].status;
}

TEST_F(Registrar, ControlSideAnswers) {
  struct row {
    int32_t code;
    int32_t expires;
    const char* retry_after;
    bool contact;
    int64_t removal;
  } rows[] = {{200, 3600, "", true, 3615}, {200, 0, "", false, 0}, {403, 0, "", false, 1},
              {404, 0, "3600", false, 1},   {480, 0, "3600", false, 1}};
  for (const row& x : rows) {
    SCOPED_TRACE(x.code);
    reset();
    reg_packet p;
    reg_instance& r = receive(p);
    policy(p, true, true);
    p.cseq = 2;
    p.extra = "User-Agent: changed\r\n";
    receive(p);  // a second waiting request
    sent.clear();
    register_response(r, 1, x.code, str("Why"), x.expires);
    ASSERT_EQ(sent_statuses(), std::vector<int>{x.code < 300 ? 200 : x.code});
    EXPECT_EQ(s(sent[0].get_header(str("Retry-After"), str())), x.retry_after);
    EXPECT_EQ(!sent[0].contact.empty(), x.contact);
    EXPECT_EQ(due_seconds(r.timer), x.removal);
    EXPECT_EQ(r.register_pending.size(), 1u);
    EXPECT_EQ(r.register_pending[0].cseq, 2u);
  }
}

TEST_F(Registrar, RemovalAndLookup) {
  routing_log_levels levels;
  log_capture log;
  auto add = [](const char* call_id, const char* from, const char* event) {
    reg_instance& r = reg_ins[str(call_id)];
    r.call_id = str(call_id);
    r.from.set(str(from));
    r.event = str(event);
    r.transport.value = 1;
    r.source = endpoint("192.0.2.7", 5062);
    ipadr2regs.emplace(str("udp:192.0.2.7:5062"), str(call_id));
  };
  add("a", "<sip:100@pbx.example.com>", "");
  add("b", "<sip:200@pbx.example.com>", "");
  add("s", "<sip:100@pbx.example.com>", "dialog");
  sip_message m = make(reg_packet{});
  EXPECT_EQ(s(find_source_registration(m)), "a");
  EXPECT_FALSE(log.has("Cannot determine from what registration the request was sent"));
  add("c", "<sip:100@other.example.com>", "");
  EXPECT_EQ(s(find_source_registration(m)), "c");
  EXPECT_TRUE(log.has("Cannot determine from what registration the request was sent"));
  m.source.port = 1;
  EXPECT_EQ(s(find_source_registration(m)), "");

  EXPECT_EQ(reg_ins_count(), 4);
  remove_registration(str("a"));
  EXPECT_EQ(reg_ins_count(), 3);
  EXPECT_EQ(ipadr2regs_count(), 3);
  EXPECT_EQ(ipadr2regs.count(str("udp:192.0.2.7:5062")), 3u);
  ASSERT_EQ(up_kinds(), std::vector<int32_t>{42});
  EXPECT_EQ(ups[0].f[19], "a");
  remove_registration(str("a"));
  EXPECT_TRUE(log.has("Cannot find registration a"));
  EXPECT_EQ(up_kinds(), std::vector<int32_t>{42});
}

// reg_ins_info takes srv_run_mutex itself.
TEST(RegistrarInfo, OneLinePerRecord) {
  reg_ins[str("b")].route.resize(2);
  reg_ins[str("a")].nonces[str("n")] = {};
  EXPECT_EQ(s(reg_ins_info()), "\r\nr=0/n=1/sp=0/rp=0\r\nr=2/n=0/sp=0/rp=0");
  reg_ins.clear();
}

}  // namespace
