// Registration intake: the Contact rules, lost subscriptions, and the
// record's source, transport and connection index, which move only once
// the registrar has authenticated a request.
#include "server/transport/registration_intake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "server/transport/request_routing.h"
#include "tests/server/server_standins.h"
#include "tests/server/transport/routing_packets.h"
#include "tests/support/log_capture.h"

namespace {

using namespace server_test;

class RegistrationIntake : public server_fixture {};

packet register_with(const std::string& contacts, const std::string& extra = "") {
  packet p;
  p.method = "REGISTER";
  p.target = "sip:pbx.example.com";
  p.contact = contacts;
  p.extra = extra;
  return p;
}

TEST_F(RegistrationIntake, ContactRules) {
  struct row {
    const char* name;
    packet p;
    int status;  // 0: handed to the registrar
    const char* reason;
  };
  const std::vector<row> rows = {
      {"one Contact", register_with("Contact: <sip:100@192.0.2.7>\r\n"), 0, ""},
      {"no Contact queries the bindings", register_with(""), 200, "Ok"},
      {"two Contacts", register_with("Contact: <sip:a@h>, <sip:b@h>\r\n"), 500, "Expecting One Contact"},
      {"tel URI", register_with("Contact: <tel:+15551234>\r\n"), 500, "Expecting One Contact"},
      {"URI parameter expires=0", register_with("Contact: <sip:a@h;expires=0>\r\n"), 500, "Expecting One Contact"},
      {"header parameter expires=0 counts", register_with("Contact: <sip:a@h>;expires=0\r\n"), 0, ""},
      {"sips counts", register_with("Contact: <SIPS:a@h>\r\n"), 0, ""},
      {"star with Expires 0 goes to the registrar", register_with("Contact: *\r\n", "Expires: 0\r\n"), 0, ""},
      {"star without Expires", register_with("Contact: *\r\n"), 400, "Bad Request"},
      {"star with Expires 3600", register_with("Contact: *\r\n", "Expires: 3600\r\n"), 400, "Bad Request"},
      {"star beside a Contact", register_with("Contact: *\r\nContact: <sip:a@h>\r\n", "Expires: 0\r\n"), 400,
       "Bad Request"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    empty_tables();
    sip_message m = received_request(r.p);
    travel_forward(m);
    if (r.status == 0) {
      EXPECT_TRUE(sent.empty());
      ASSERT_EQ(registrar_held(), 1u);
      EXPECT_EQ(reg_ins.count(str("c1@h")), 1u);
    } else if (r.status == 200) {
      // No binding to hand over: the registrar answers it plainly.
      ASSERT_EQ(sent_statuses(), std::vector<int>{200});
      EXPECT_EQ(registrar_held(), 0u);
      EXPECT_EQ(reg_ins.count(str("c1@h")), 1u);
    } else {
      ASSERT_EQ(sent_statuses(), std::vector<int>{r.status});
      EXPECT_EQ(s(sent[0].reason), r.reason);
      EXPECT_EQ(registrar_held(), 0u);
      EXPECT_TRUE(reg_ins.empty());
    }
  }
  // A SUBSCRIBE without Contact is not a query.
  empty_tables();
  packet subscribe = register_with("");
  subscribe.method = "SUBSCRIBE";
  sip_message m = received_request(subscribe);
  travel_forward(m);
  EXPECT_EQ(sent_statuses(), std::vector<int>{500});
  // Nor does "*" mean anything in a SUBSCRIBE.
  empty_tables();
  subscribe = register_with("Contact: *\r\n", "Expires: 0\r\n");
  subscribe.method = "SUBSCRIBE";
  m = received_request(subscribe);
  travel_forward(m);
  EXPECT_EQ(sent_statuses(), std::vector<int>{400});
  EXPECT_TRUE(reg_ins.empty());
}

TEST_F(RegistrationIntake, LostSubscriptions) {
  struct row {
    const char* setting;
    const char* to_tag;
    int status;
    const char* retry_after;
  };
  const row rows[] = {{"60", "t1", 410, "60"},  {"0", "t1", 410, "3600"}, {"yes", "t1", 410, "3600"},
                      {"", "t1", 410, "3600"},   {"false", "t1", 0, ""},   {"60", "", 0, ""}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.setting) + " to-tag " + r.to_tag);
    empty_tables();
    settings[reg_resubscribe] = str(r.setting);
    packet p = register_with("Contact: <sip:100@192.0.2.7>\r\n", "Event: presence\r\n");
    p.method = "SUBSCRIBE";
    p.to_tag = r.to_tag;
    sip_message m = received_request(p);
    travel_forward(m);
    if (r.status) {
      ASSERT_EQ(sent_statuses(), std::vector<int>{410});
      EXPECT_EQ(s(sent[0].reason), "Gone");
      EXPECT_EQ(s(sent[0].get_header(str("Retry-After"), str())), r.retry_after);
      EXPECT_TRUE(reg_ins.empty());
    } else {
      EXPECT_TRUE(sent.empty());
      EXPECT_EQ(registrar_held(), 1u);
    }
  }
  // A refresh of a subscription the server holds goes on.
  empty_tables();
  settings[reg_resubscribe] = str("60");
  reg_ins[str("c1@h")].call_id = str("c1@h");
  packet p = register_with("Contact: <sip:100@192.0.2.7>\r\n");
  p.method = "SUBSCRIBE";
  p.to_tag = "t1";
  sip_message m = received_request(p);
  travel_forward(m);
  EXPECT_TRUE(sent.empty());
}

// An unauthenticated REGISTER from elsewhere moves nothing; once the
// registrar has authenticated it, the address change is noted and the
// connection index follows.
TEST_F(RegistrationIntake, SourceMovesOnlyAfterAuthentication) {
  routing_log_levels levels;
  log_capture log;
  reg_instance& r = reg_ins[str("c1@h")];
  r.call_id = str("c1@h");
  r.answered = true;
  r.log_domain = 4;
  r.transport.value = 1;
  r.source = endpoint("192.0.2.5", 5060);
  ipadr2regs.emplace(str("udp:192.0.2.5:5060"), str("c1@h"));
  ipadr2regs.emplace(str("udp:192.0.2.5:5060"), str("other"));

  sip_message m = received_request(register_with("Contact: <sip:100@192.0.2.5>\r\n"), "tcp",
                                   endpoint("192.0.2.5", 49152));
  travel_forward(m);
  EXPECT_EQ(registrar_held(), 1u);
  EXPECT_EQ(r.transport.value, 1u);
  EXPECT_EQ(r.source.to_string(), "192.0.2.5:5060");
  EXPECT_EQ(ipadr2regs.size(), 2u);
  EXPECT_TRUE(calls_of("out_admin_email").empty());

  registration_source_confirmed(r, m);
  const std::string line =
      "Source address for sip:100@pbx.example.com has changed from udp:192.0.2.5:5060 to tcp:192.0.2.5:49152";
  EXPECT_TRUE(log.has(line));
  auto mail = calls_of("out_admin_email");
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].arguments[0], "4");
  EXPECT_EQ(mail[0].arguments[1], "email_address_change");
  EXPECT_EQ(mail[0].arguments[2], "Address change for sip:100@pbx.example.com");
  EXPECT_EQ(mail[0].arguments[3], line);
  EXPECT_EQ(r.transport.value, 2u);
  EXPECT_EQ(r.source.to_string(), "192.0.2.5:49152");
  std::multimap<str, str> expected = {{str("udp:192.0.2.5:5060"), str("other")},
                                      {str("tcp:192.0.2.5:49152"), str("c1@h")}};
  EXPECT_EQ(ipadr2regs, expected);

  // Confirming the same source again adds nothing.
  registration_source_confirmed(r, m);
  EXPECT_EQ(ipadr2regs.size(), 2u);
  EXPECT_EQ(calls_of("out_admin_email").size(), 1u);
}

TEST_F(RegistrationIntake, QuietMovesAndSharedConnections) {
  struct row {
    const char* name;
    bool registered;
    const char* method;
    bool webrtc;
    bool mail;
  };
  const row rows[] = {{"not yet registered", false, "REGISTER", false, false},
                      {"browser phone", true, "REGISTER", true, false},
                      {"subscription", true, "SUBSCRIBE", false, false},
                      {"phone", true, "REGISTER", false, true}};
  for (const row& x : rows) {
    SCOPED_TRACE(x.name);
    empty_tables();
    reg_instance& r = reg_ins[str("c1@h")];
    r.answered = x.registered;
    r.transport.value = 1;
    r.source = endpoint("192.0.2.5", 5060);
    ipadr2regs.emplace(str("udp:192.0.2.5:5060"), str("c1@h"));
    packet p = register_with("Contact: <sip:100@192.0.2.6>\r\n");
    p.method = x.method;
    sip_message m = received_request(p, "udp", endpoint("192.0.2.6", 5060));
    m.webrtc = x.webrtc;
    registration_source_confirmed(r, m);
    EXPECT_EQ(calls_of("out_admin_email").size(), x.mail ? 1u : 0u);
    std::multimap<str, str> expected = {{str("udp:192.0.2.6:5060"), str("c1@h")}};
    EXPECT_EQ(ipadr2regs, expected);
  }
  // Two registrations of one device share its connection key.
  empty_tables();
  for (const char* id : {"a@h", "b@h"}) {
    packet p = register_with("Contact: <sip:100@192.0.2.6>\r\n");
    p.call_id = id;
    sip_message m = received_request(p);
    travel_forward(m);
    registration_source_confirmed(reg_ins[str(id)], m);
  }
  EXPECT_EQ(ipadr2regs.count(str("udp:192.0.2.7:40000")), 2u);
}

}  // namespace
