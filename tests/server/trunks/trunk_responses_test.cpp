// Responses to a trunk's REGISTER: the granted interval, the refresh
// arithmetic, success, failure and the out-of-sequence check, the
// re-registration of timed-out discoveries and the registration metrics.
#include "server/trunks/trunk_responses.h"

#include <climits>

#include "tests/server/trunks/trunk_fixture.h"

namespace trunk_test {
namespace {

class TrunkResponses : public trunk_fixture {
 protected:
  // A registering trunk whose REGISTER went out (so its dialog is known).
  trunk& registered_trunk() {
    trunk& t = add("12");
    t.name = str("Carrier");
    t.type = str("register");
    t.reg_account = str("acc");
    t.reg_registrar = str("192.0.2.10");
    t.fraction = str("128");
    t.minimum = str("10");
    t.ensure_dialog_ids();
    t.send_register_request();
    sent.clear();
    return t;
  }
  // A response to the last REGISTER of t.
  sip_message response(trunk& t, int status, const char* reason, const std::string& contacts,
                       const char* expires = "") {
    sip_message r;
    r.status = status;
    r.reason = str(reason);
    r.call_id = t.call_id;
    r.from = name_addr(str("<sip:acc@192.0.2.10>;tag=") + t.from_tag);
    r.cseq = peek_cseq(str("REGISTER"), t.call_id, t.from_tag) - 1;
    r.cseq_method = str("REGISTER");
    r.expires = str(expires);
    size_t start = 0;
    while (start < contacts.size()) {
      size_t end = contacts.find('|', start);
      if (end == std::string::npos) end = contacts.size();
      r.contact.push_back(name_addr(str(contacts.substr(start, end - start).c_str())));
      start = end + 1;
    }
    transport_type::parse(r.transport, str("udp"));
    r.source = at("192.0.2.10", 5060);
    r.connection = str("udp:1");
    return r;
  }
};

TEST(RefreshArithmetic, DelayTable) {
  struct Case {
    int64_t interval;
    const char* fraction;
    const char* minimum;
    int32_t delay;
  } cases[] = {
      {3600, "128", "10", 1800},
      {15, "128", "10", 10},
      {3600, "200", "10", 2812},
      {20, "128", "30", 30},
      {3600, "", "5000", 1800},  // no fraction: half, the minimum is not applied
      // Registrar or settings out of all proportion: no wrap, no spin.
      {INT64_MAX, "256", "10", INT32_MAX},
      {4000000000LL, "200", "10", 1677721599},  // the interval is held to 32 bits first
      {2147483647, "2147483647", "10", INT32_MAX},
      {3600, "-100", "-5", 1},
      {3600, "0", "0", 1},
      {1, "", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.interval) + " " + c.fraction + " " + c.minimum);
    EXPECT_EQ(refresh_delay(c.interval, str(c.fraction), str(c.minimum)), c.delay);
  }
}

TEST_F(TrunkResponses, GrantedIntervalTable) {
  struct Case {
    const char* name;
    std::string contacts;  // '|' between Contacts; LINE stands for the trunk's line
    const char* expires;
    int64_t interval;
  } cases[] = {
      {"one Contact with its own expires", "<sip:a@h>;expires=600", "3600", 600},
      {"one Contact without: the Expires header", "<sip:a@h>", "3600", 3600},
      {"no Contact", "", "3600", 0},
      {"the trunk's own line among several", "<sip:x@h;line=other>;expires=50|<sip:a@h;line=LINE>;expires=900", "", 900},
      {"no own line: smallest, where 0 restarts", "<sip:a@h>;expires=600|<sip:b@h>;expires=0|<sip:c@h>;expires=1200", "",
       1200},
  };
  trunk& t = registered_trunk();
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string contacts = c.contacts;
    const size_t at_line = contacts.find("LINE");
    if (at_line != std::string::npos) contacts.replace(at_line, 4, text(t.line));
    sip_message r = response(t, 200, "OK", contacts, c.expires);
    EXPECT_EQ(granted_interval(t, r), c.interval);
  }
  t.type = str("options");
  sip_message r = response(t, 200, "OK", "");
  EXPECT_EQ(granted_interval(t, r), 60);
}

TEST_F(TrunkResponses, SuccessSchedulesTheRefreshAndLearnsTheFlow) {
  trunk& t = registered_trunk();
  sip_message r = response(t, 200, "OK", "<sip:acc@192.0.2.99>;expires=3600");
  process_trunk_response(t, r);
  EXPECT_TRUE(t.registered);
  EXPECT_TRUE(t.refresh_timer.is_pending());
  EXPECT_NEAR(t.refresh_timer.seconds_left(), 1800, 2);
  EXPECT_EQ(t.flow_transport.value, 1u);
  EXPECT_EQ(text(t.flow_connection), "udp:1");
  auto status = ups_of(trunk_msg::kind_trunk_status);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].all(trunk_msg::tag_packet), std::vector<std::string>{"200 OK"});
  EXPECT_EQ(status[0].all(trunk_msg::tag_detail), std::vector<std::string>{"1800 s"});
  // Registered over a flow: the refresh goes straight to the REGISTER.
  refresh_procedure(t.id);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(text(sent[0].method), "REGISTER");
  EXPECT_EQ(text(sent[0].resolve_preset), "udp 192.0.2.10 5060");
}

TEST_F(TrunkResponses, KeepAliveIntervalDoublesTheRegistration) {
  trunk& t = registered_trunk();
  t.keepalive_interval = 45;
  sip_message r = response(t, 200, "OK", "<sip:acc@h>;expires=3600");
  process_trunk_response(t, r);
  EXPECT_NEAR(t.refresh_timer.seconds_left(), 45, 2);  // 90 * 128 / 256
  EXPECT_FALSE(t.keepalive_timer.is_pending());
}

TEST_F(TrunkResponses, OutcomeTable) {
  struct Case {
    const char* name;
    int status;
    const char* reason;
    std::string contacts;
    const char* outcome;
    bool registered;
    bool keepalive_left;
  } cases[] = {
      {"no interval", 200, "OK", "", "No refresh interval", false, true},
      {"refused", 403, "Forbidden", "", "Registration failed, retry after 60 seconds", false, false},
      {"unanswered challenge", 401, "Unauthorized", "", "Registration failed, retry after 60 seconds", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    trunk& t = registered_trunk();
    transport_type::parse(t.flow_transport, str("tcp"));
    t.flow_connection = str("ctcp:192.0.2.10:5060");
    t.answer.qop = str("auth");
    t.keepalive_timer.callback(sip_timer_queue, seconds_to_ns(100), callback_argument(&refresh_procedure, t.id));
    sip_message r = response(t, c.status, c.reason, c.contacts);
    process_trunk_response(t, r);
    auto status = ups_of(trunk_msg::kind_trunk_status);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].all(trunk_msg::tag_detail), std::vector<std::string>{c.outcome});
    EXPECT_EQ(t.registered, c.registered);
    EXPECT_EQ(t.keepalive_timer.is_pending(), c.keepalive_left);
    EXPECT_NEAR(t.refresh_timer.seconds_left(), 60, 1);
    if (c.status >= 300) {
      EXPECT_FALSE(transport_type::is_set(t.flow_transport));
      EXPECT_TRUE(t.answer.qop.empty());
    }
    t.keepalive_timer.clear();
  }
}

TEST_F(TrunkResponses, OutOfSequenceChangesNothing) {
  trunk& t = registered_trunk();
  sip_message r = response(t, 200, "OK", "<sip:acc@h>;expires=3600");
  r.cseq -= 1;  // answers an older REGISTER
  process_trunk_response(t, r);
  EXPECT_FALSE(t.registered);
  EXPECT_FALSE(transport_type::is_set(t.flow_transport));
  EXPECT_FALSE(t.refresh_timer.is_pending());
  EXPECT_TRUE(ups.empty());
}

TEST_F(TrunkResponses, ReregisterDnsLearnsNoFlow) {
  trunk& t = registered_trunk();
  t.reregister_dns = true;
  sip_message r = response(t, 200, "OK", "<sip:acc@h>;expires=3600");
  process_trunk_response(t, r);
  EXPECT_TRUE(t.registered);
  EXPECT_FALSE(transport_type::is_set(t.flow_transport));
}

TEST_F(TrunkResponses, TimedOutDiscoveriesRegisterAgain) {
  struct Row {
    const char* id;
    const char* account;
    bool dis;
    bool registered;
    int32_t state;
    bool again;
  } rows[] = {
      {"1", "a", false, false, 4, true},  {"2", "a", false, false, 5, false}, {"3", "a", true, false, 4, false},
      {"4", "", false, false, 4, false},  {"5", "a", false, true, 4, false},
  };
  for (const Row& r : rows) {
    trunk& t = add(r.id);
    t.reg_account = str(r.account);
    t.dis = r.dis;
    t.registered = r.registered;
    t.reg_state = r.state;
    t.aadr = str("192.0.2.7");  // so every cycle starts with a DISCOVER
  }
  refresh_trunk_registration();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(text(sent[0].trunk_key), "1");
  EXPECT_EQ(text(sent[0].method), "DISCOVER");
  EXPECT_TRUE(set_trunk_reg_state(str("2"), 4));
  EXPECT_FALSE(set_trunk_reg_state(str("99"), 4));
  refresh_procedure(str("99"));  // deleted meanwhile: nothing
}

TEST(RegistrationMetrics, ReportTable) {
  const uint64_t s = 1000000000ULL;
  registration_metrics m;
  // Not sent: nothing booked.
  EXPECT_TRUE(m.response_at(200, 3600, 5 * s).empty());
  m.registrar = str("192.0.2.10");
  m.sent_time = 10 * s;
  EXPECT_EQ(text(m.response_at(200, 3600, 10 * s + 85000000ULL)),
            "x-RegData: RPN=192.0.2.10\r\nx-RegMetrics: RRD=85 RRS=200\r\n");
  // Short intervals: the first booking starts the period, a summary follows after 300 s.
  m.sent_time = 20 * s;
  EXPECT_TRUE(m.response_at(200, 60, 20 * s + 10000000ULL).empty());
  m.sent_time = 100 * s;
  EXPECT_TRUE(m.response_at(408, 60, 100 * s + 30000000ULL).empty());
  m.sent_time = 330 * s;
  EXPECT_EQ(text(m.response_at(401, 60, 330 * s + 20000000ULL)),
            "x-RegData: RPN=192.0.2.10\r\nx-RegIntMetrics: RMD=10 RSC=1 RFC=2 RFT=1 RFU=1 RDU=0\r\n");
  EXPECT_EQ(m.successes, 0);
  EXPECT_EQ(m.failures, 0);
  // A clock behind the sent time gives a delay of 0.
  m.sent_time = 900 * s;
  m.response_at(200, 3600, 800 * s);
  EXPECT_EQ(m.last_delay, 0);
}

}  // namespace
}  // namespace trunk_test
