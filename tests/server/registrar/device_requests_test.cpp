// Requests to registered devices and subscribers: the NOTIFY's dialog and
// subscription state, the route taken (loose and strict routing, NAT
// flows), the credentials carried, out-of-dialogue requests with their
// headers, and the publisher password table.
#include "server/registrar/device_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "crypto/hmac.h"
#include "foundation/clock.h"
#include "foundation/quoted.h"
#include "server/registrar/publishers.h"
#include "server/transport/known_callids.h"
#include "tests/server/server_standins.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

namespace {

using namespace server_test;

class DeviceRequests : public server_fixture {
 protected:
  void SetUp() override {
    server_fixture::SetUp();
    settings[reg_reg_grace] = str("15");
    known_callids.clear();
  }
  void TearDown() override {
    for (auto& [id, r] : reg_ins) r.timer.clear();
    publishers.clear();
    known_callids.clear();
    server_fixture::TearDown();
  }

  // A record as the registrar leaves it after a REGISTER (event empty) or a
  // SUBSCRIBE for `event`, reached straight at its contact over UDP.
  static reg_instance& record(const char* call_id, const char* event = "") {
    reg_instance& r = reg_ins[str(call_id)];
    r.call_id = str(call_id);
    r.event = str(event);
    r.from = name_addr(str("<sip:100@pbx.test>;tag=dev-tag"));
    r.to = name_addr(str("<sip:100@pbx.test>;tag=reg-tag"));
    r.route = {name_addr(str("<sip:100@192.0.2.7:5062>"))};
    r.source = endpoint("192.0.2.7", 5062);
    r.transport.value = 1;
    r.connection_key = str("udp:1");
    r.log_domain = 3;
    return r;
  }
  static std::string header(sip_message& m, const char* name) { return s(m.get_header(str(name), str())); }
};

TEST_F(DeviceRequests, NotifyToAPlainRegistrationIsAOneOff) {
  reg_instance& r = record("reg-1");
  r.timer.callback(sip_timer_queue, seconds_to_ns(600), callback_argument());
  send_registration_notify(r, str("message-summary"), str("application/simple-message-summary"),
                           str("Messages-Waiting: yes\r\n"));
  ASSERT_EQ(sent.size(), 1u);
  sip_message& n = sent[0];
  EXPECT_EQ(s(n.method), "NOTIFY");
  EXPECT_EQ(s(n.call_id).size(), 14u);
  EXPECT_EQ(s(n.call_id).substr(10), "@pbx");
  EXPECT_NE(n.call_id, r.call_id);
  // The registrar's side speaks: From is the record's To with its tag, To
  // the device, without a tag outside a dialog.
  EXPECT_EQ(s(n.from.tag()), "reg-tag");
  EXPECT_EQ(s(n.to.tag()), "");
  EXPECT_EQ(header(n, "Subscription-State"), "terminated;reason=noresource");
  EXPECT_EQ(header(n, "Event"), "message-summary");
  EXPECT_EQ(header(n, "MIME-Version"), "");
  EXPECT_EQ(s(n.request_uri.to_string()), "sip:100@192.0.2.7:5062");
  EXPECT_TRUE(n.route.empty());
  EXPECT_EQ(s(n.connection), "udp:1");
  EXPECT_EQ(n.domain, 3);
  EXPECT_EQ(n.cseq, 1u);
  ASSERT_EQ(n.contact.size(), 1u);
  const std::string contact = s(n.contact[0].to_string());
  for (const char* placeholder : {"{x-pre-adr}", "{x-pre-port}", "transport={x-pre-trans}"})
    EXPECT_NE(contact.find(placeholder), std::string::npos) << contact;
  EXPECT_TRUE(known_callids.empty());
}

TEST_F(DeviceRequests, NotifyInsideASubscriptionFollowsItsTimer) {
  reg_instance& r = record("sub-1", "dialog");
  r.timer.callback(sip_timer_queue, seconds_to_ns(600), callback_argument());
  for (int i = 0; i < 3; ++i)
    send_registration_notify(r, str("dialog"), str("multipart/mixed;boundary=b1"), str("--b1--"));
  ASSERT_EQ(sent.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    sip_message& n = sent[i];
    EXPECT_EQ(n.cseq, i + 1);
    EXPECT_EQ(s(n.call_id), "sub-1");
    EXPECT_EQ(s(n.to.tag()), "dev-tag");
    EXPECT_EQ(s(n.from.tag()), "reg-tag");
    const std::string state = header(n, "Subscription-State");
    EXPECT_TRUE(state == "active;expires=585" || state == "active;expires=584") << state;
    EXPECT_EQ(header(n, "MIME-Version"), "1.0");
  }
  EXPECT_EQ(known_callids.count(str("sub-1 reg-tag")) + known_callids.count(str("sub-1")), 1u);

  struct Case {
    const char* name;
    const char* event;
    int armed_seconds;  // -1: timer idle
    const char* state;
    bool to_tag;
  } cases[] = {
      {"other event", "presence", 600, "terminated;reason=noresource", false},
      {"timer idle", "dialog", -1, "terminated;reason=noresource", false},
      {"time almost up", "dialog", 15, "terminated;reason=noresource", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sent.clear();
    r.timer.clear();
    if (c.armed_seconds >= 0) r.timer.callback(sip_timer_queue, seconds_to_ns(c.armed_seconds), callback_argument());
    send_registration_notify(r, str(c.event), str("application/dialog-info+xml"), str("<x/>"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(header(sent[0], "Subscription-State"), c.state);
    EXPECT_EQ(sent[0].to.tag().empty(), !c.to_tag);
  }
  r.timer.clear();
}

TEST_F(DeviceRequests, RouteFlowAndCredentials) {
  struct Case {
    const char* name;
    std::vector<const char*> route;
    bool flow;
    const char* request_uri;
    std::vector<std::string> routes_left;
    bool strict;
  } cases[] = {
      {"contact only", {"<sip:100@192.0.2.7:5062>"}, false, "sip:100@192.0.2.7:5062", {}, true},
      {"loose path", {"<sip:proxy.test;lr>", "<sip:100@10.1.1.1:5062>"}, false, "sip:100@10.1.1.1:5062",
       {"sip:proxy.test;lr"}, false},
      {"strict path", {"<sip:proxy.test>", "<sip:100@10.1.1.1:5062>"}, false, "sip:proxy.test",
       {"sip:100@10.1.1.1:5062"}, true},
      {"tcp flow", {"<sip:100@10.1.1.1:5062;transport=tcp>"}, true, "sip:100@10.1.1.1:5062;transport=tcp", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sent.clear();
    reg_instance& r = record("reg-2");
    r.route.clear();
    for (const char* entry : c.route) r.route.push_back(name_addr(str(entry)));
    r.flow = c.flow;
    r.transport.value = c.flow ? 2 : 1;
    r.credentials = {{str("100"), str("pw-100")}, {str("101"), str("pw-101")}};
    r.username = str("100");
    log_capture log{9};
    log_levels levels({log_cat_sip}, 9);
    send_registration_request(r, str("MESSAGE"), str("<sip:100@pbx.test>"), str("<sip:200@pbx.test>"), str("im-7"),
                              str("text/plain"), str("hello"), {});
    ASSERT_EQ(sent.size(), 1u);
    sip_message& m = sent[0];
    EXPECT_EQ(s(m.request_uri.to_string()), c.request_uri);
    std::vector<std::string> routes;
    for (name_addr& a : m.route) routes.push_back(s(a.get_uri().to_string()));
    EXPECT_EQ(routes, c.routes_left);
    EXPECT_EQ(m.strict_route, c.strict);
    ASSERT_EQ(m.credentials.size(), 1u);
    EXPECT_EQ(s(m.credentials[0].user), "100");
    EXPECT_EQ(s(m.credentials[0].password), "pw-100");
    if (c.flow) {
      EXPECT_EQ(s(m.outbound_proxy), "sip:192.0.2.7:5062;transport=tcp");
      EXPECT_TRUE(has_line(log, log_cat_sip, 9,
                           "Using outbound proxy sip:192.0.2.7:5062;transport=tcp because of flow-label"));
    } else {
      EXPECT_EQ(s(m.outbound_proxy), "");
    }
  }
}

TEST_F(DeviceRequests, WithoutARouteNothingIsSent) {
  reg_instance& r = record("reg-3");
  r.route.clear();
  log_capture log{9};
  log_levels levels({log_cat_sip}, 9);
  send_registration_notify(r, str("check-sync"), str(), str());
  EXPECT_TRUE(has_line(log, log_cat_sip, 5, "Empty Route set, not sending NOTIFY"));
  log.reset();
  sip_message refer(str("REFER"), r.to, r.from, str("x"), str("REFER"));
  send_on_registration_route(r, refer);
  EXPECT_TRUE(has_line(log, log_cat_sip, 5, "Empty Route set, not sending NOTIFY"));
  EXPECT_TRUE(sent.empty());
  // The NOTIFY's number is spent all the same: the device saw nothing.
  EXPECT_EQ(r.notify_cseq, 2);
}

TEST_F(DeviceRequests, OutOfDialogueRequestHeadersAndTags) {
  reg_instance& r = record("reg-4");
  send_registration_request(r, str("MESSAGE"), str("<sip:100@pbx.test>"), str("\"Ann\" <sip:200@pbx.test>;tag=t1"),
                            str("im-1"), str("text/plain"), str("a"),
                            {{str("Subject"), str("hi")}, {str("Priority"), str("urgent")}});
  send_registration_request(r, str("MESSAGE"), str("<sip:100@pbx.test>"), str("<sip:200@pbx.test>"), str("im-2"),
                            str("text/plain"), str("b"), {});
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(s(sent[0].from.tag()), "t1");
  EXPECT_EQ(header(sent[0], "Subject"), "hi");
  EXPECT_EQ(header(sent[0], "Priority"), "urgent");
  EXPECT_EQ(s(sent[0].call_id), "im-1");
  EXPECT_EQ(s(sent[0].cseq_method), "MESSAGE");
  // A From without tag gets a decimal one.
  const std::string tag = s(sent[1].from.tag());
  ASSERT_FALSE(tag.empty());
  EXPECT_EQ(tag.find_first_not_of("0123456789"), std::string::npos) << tag;
}

TEST_F(DeviceRequests, AllowEventsContains) {
  sip_message m(t("SUBSCRIBE sip:x SIP/2.0\r\nAllow-Events: presence, Dialog;x=1\r\nu: talk\r\n"
                  "Content-Length: 0\r\n\r\n"));
  struct Case {
    const char* event;
    bool found;
  } cases[] = {{"presence", true}, {"dialog", true}, {"DIALOG", true}, {"talk", true}, {"hold", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(allow_events_contains(m, str(c.event)), c.found) << c.event;
}

// The publisher table: a stored request waits for its password; kind 55
// checks the request's digest with it and accepts it for its time.
class Publishers : public DeviceRequests {
 protected:
  static sip_message publish(const char* expires, const std::string& authorization = "") {
    std::string text =
        "PUBLISH sip:pbx.test SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.7:5062;branch=z9hG4bK-p1\r\n"
        "From: <sip:100@pbx.test>;tag=p1\r\nTo: <sip:100@pbx.test>\r\nCall-ID: pub-1\r\nCSeq: 1 PUBLISH\r\n"
        "Event: presence\r\n";
    if (expires) text += std::string("Expires: ") + expires + "\r\n";
    if (!authorization.empty()) text += "Authorization: " + authorization + "\r\n";
    text += "Content-Length: 0\r\n\r\n";
    sip_message m{t(text)};
    m.transport.value = 1;
    m.source = endpoint("192.0.2.7", 5062);
    m.connection = str("udp:1");
    return m;
  }
  // Answers the challenge with the password, as the publisher would.
  static std::string answer(const sip_message& challenge, const char* password) {
    const str www = challenge.get_header(str("WWW-Authenticate"), str());
    const str nonce = get_list_parameter(www.field_rest_by_set(1, str(" ")), str("nonce"), ',');
    const str response = digest_response(nonce, str("100"), str("pbx.test"), str(password), str("PUBLISH"),
                                         str("sip:pbx.test"), str(), str(), str());
    return "Digest username=\"100\",realm=\"pbx.test\",nonce=\"" + s(nonce) + "\",uri=\"sip:pbx.test\",response=\"" +
           s(response) + "\"";
  }
};

TEST_F(Publishers, AStoredRequestIsAcceptedOnceItsPasswordPasses) {
  struct Case {
    const char* name;
    const char* expires;  // null: no Expires header
    int64_t kept_seconds;  // -1: removed at once
  } cases[] = {
      {"asked 3600", "3600", 3600},
      {"no expires gets the default", nullptr, publisher_default_expiry},
      {"zero removes", "0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    publishers.clear();
    sent.clear();
    const str key = publisher_store(publish(c.expires));
    EXPECT_EQ(s(key), "100@pbx.test");
    publisher_set_password(key, str("100"), str("pw"));
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].status, 401);
    // The publisher answers the challenge; the new request waits in its place.
    publisher_store(publish(c.expires, answer(sent[0], "pw")));
    sent.clear();
    publisher_set_password(key, str("100"), str("pw"));
    ASSERT_EQ(sent.size(), 1u);
    sip_message& ok = sent[0];
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(s(ok.reason), "Ok");
    EXPECT_EQ(s(ok.get_header(str("SIP-ETag"), str())), s(publishers[key].entity_tag));
    EXPECT_EQ(s(ok.get_header(str("SIP-ETag"), str())).size(), 16u);
    const int64_t told = ok.expires.to_int();
    EXPECT_TRUE(told == c.kept_seconds || told == c.kept_seconds - 1) << told;
    ASSERT_EQ(publishers_count(), 1);
    timer& expiry = publishers[key].expiry;
    ASSERT_TRUE(expiry.is_armed());
    EXPECT_NEAR(static_cast<double>(expiry.position->first - static_cast<int64_t>(now_ns())) / 1e9,
                static_cast<double>(c.kept_seconds), 2.0);
    if (c.kept_seconds == 0) {
      // Due at once: the SIP timer queue's next pass removes the entry.
      uint64_t now = 0;
      uint32_t sequence = 0;
      while (sip_timer_queue.delay(now, sequence) == 0) sip_timer_queue.next();
      EXPECT_EQ(publishers_count(), 0);
    }
    publishers.clear();
  }
}

TEST_F(Publishers, AWrongPasswordKeepsTheEntryAndKind55WithoutRequestMakesNone) {
  const str key = publisher_store(publish("60"));
  publisher_set_password(key, str("100"), str("pw"));
  ASSERT_EQ(sent.size(), 1u);
  publisher_store(publish("60", answer(sent[0], "not-pw")));
  sent.clear();
  publisher_set_password(key, str("100"), str("pw"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].status, 401);
  EXPECT_EQ(s(sent[0].get_header(str("Warning"), str())), "399 pbx.test Password does not match");
  EXPECT_EQ(publishers_count(), 1);
  EXPECT_FALSE(publishers[key].expiry.is_armed());

  sent.clear();
  publisher_set_password(str("nobody@pbx.test"), str("u"), str("p"));
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(publishers_count(), 1);
}

TEST_F(Publishers, KeyIsUserAndHostOfTheTo) {
  sip_message sip(t("PUBLISH sip:pbx.test SIP/2.0\r\nTo: <sip:Alice@PBX.test>\r\nCall-ID: c\r\nCSeq: 1 PUBLISH\r\n\r\n"));
  EXPECT_EQ(s(publisher_key(sip)), "Alice@pbx.test");
}

}  // namespace
