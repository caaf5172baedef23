// Requests a call leg sends, on a double of the leg: the limit without
// progress, identity and extra headers, routing by the dialog record,
// Contact, next hop and the pending slots; what reaches the send path is
// caught at its seam.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/run_mutexes.h"
#include "server/call_port/dialog_records.h"
#include "server/call_port/send_request.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"
#include "tests/support/server_settings.h"

namespace send_request_test {

std::string s(const str& v) { return std::string(v.data(), static_cast<size_t>(v.length())); }

std::vector<sip_message> sent;

struct leg_double {
  int32_t port_index = 7;
  int32_t domain_id = 0;
  int32_t failed_requests = 0;
  str call_id = str("leg7@example.com");
  name_addr local_party = name_addr(str("<sip:41@example.com>;tag=local7"));
  name_addr remote_party = name_addr(str("<sip:42@example.com>;tag=far1"));
  str response_pai, ppi, rpid, privacy, charging_vector, referred_by;
  str extra_header_lines;
  dialog_record_map dialog_records;
  std::vector<std::pair<str, str>> auth_credentials;
  str outbound_proxy = str("sip:proxy.example.com");
  bool use_outbound_proxy = false;
  str connection_key = str("udp:1");
  str trunk_id;
  str auth_header_name;
  sip_message last_invite, last_request;
  str reason_header;
  uint64_t bye_time = 0;
  str contact_user_given;

  void set_request_contact(sip_message& m, const str& user) {
    contact_user_given = user;
    m.contact = {name_addr(str("<sip:") + user + str("@{x-pre-adr}>"))};
  }
  void send_request(sip_message& m) { send_request_on(*this, m); }
  sip_message request(const char* method) {
    return sip_message(str(method), local_party, remote_party, call_id, str(method));
  }
};

// The kept digest answer of the double: found by argument-dependent lookup.
str port_authorization_value(leg_double&, const str& method, const str& target) {
  return str("Digest m=") + method + str(",u=") + target;
}

class send_request_test : public ::testing::Test {
 protected:
  void SetUp() override {
    sent.clear();
    send_packet_observer = [](const sip_message& m) { sent.push_back(m); };
    leg.dialog_records[str("far1")].targets = {name_addr(str("<sip:p1.example.com;lr>")),
                                               name_addr(str("<sip:42@192.0.2.2:5062>"))};
    leg.dialog_records[str()].targets = {name_addr(str("<sip:42@example.com>"))};
    srv_run_mutex.lock("send_request_test", 1);
  }
  void TearDown() override {
    srv_run_mutex.unlock("send_request_test", 2);
    send_packet_observer = nullptr;
    set_server_setting(reg_short_header, str());
  }
  void send(const char* method) {
    sip_message m = leg.request(method);
    send_request_on(leg, m);
  }
  std::vector<std::string> header_names(const sip_message& m) {
    std::vector<std::string> out;
    for (const sip_header& h : m.headers) out.push_back(s(h.name) + ": " + s(h.value));
    return out;
  }
  leg_double leg;
  log_capture log;
  log_levels levels{{log_cat_sip}, 9};
};

TEST_F(send_request_test, twenty_one_requests_pass_without_progress_then_none) {
  for (int i = 0; i < 21; i++) send("INFO");
  EXPECT_EQ(sent.size(), 21u);
  for (int count : {22, 23}) {
    send("INFO");
    EXPECT_TRUE(has_line(log, log_cat_sip, 5, "Port 7: Too many failed requests (" + std::to_string(count) + ")"));
  }
  EXPECT_EQ(sent.size(), 21u);
  leg.failed_requests = 0;  // what a 180-299 response does
  send("INFO");
  EXPECT_EQ(sent.size(), 22u);
}

TEST_F(send_request_test, identity_headers_in_order_and_referred_by_only_on_invite) {
  leg.response_pai = str("<sip:1@a>");
  leg.privacy = str("id");
  leg.charging_vector = str("icid-value=1");
  leg.referred_by = str("<sip:9@example.com>");
  struct row {
    const char* short_header;
    const char* method;
    const char* referred_by;  // header line expected, or empty
  } rows[] = {{"TRUE", "INVITE", "b: <sip:9@example.com>"},
              {"true", "INVITE", "b: <sip:9@example.com>"},
              {"false", "INVITE", "Referred-By: <sip:9@example.com>"},
              {"", "INVITE", "Referred-By: <sip:9@example.com>"},
              {"true", "BYE", ""}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.method) + " short_header=" + r.short_header);
    srv_run_mutex.unlock("send_request_test", 3);
    set_server_setting(reg_short_header, str(r.short_header));
    srv_run_mutex.lock("send_request_test", 4);
    sent.clear();
    send(r.method);
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::string> expected{"P-Asserted-Identity: <sip:1@a>", "Privacy: id",
                                      "P-Charging-Vector: icid-value=1"};
    if (*r.referred_by) expected.push_back(r.referred_by);
    EXPECT_EQ(header_names(sent[0]), expected);
  }
}

TEST_F(send_request_test, extra_header_lines_with_a_name_are_added_trimmed) {
  leg.extra_header_lines = str(" X-A: 1 \r\nno colon here\n: starts with colon\nX-B:2");
  send("INFO");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(header_names(sent[0]), (std::vector<std::string>{"X-A: 1", "X-B: 2"}));
}

TEST_F(send_request_test, loose_and_strict_routes) {
  struct row {
    const char* first_route;
    const char* request_uri;
    std::vector<std::string> routes;
    bool strict;
  } rows[] = {
      {"<sip:p1.example.com;LR>", "sip:42@192.0.2.2:5062", {"sip:p1.example.com;LR", "sip:p2.example.com;lr"}, false},
      {"<sip:p1.example.com>", "sip:p1.example.com", {"sip:p2.example.com;lr", "sip:42@192.0.2.2:5062"}, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.first_route);
    sent.clear();
    leg.dialog_records[str("far1")].targets = {name_addr(str(r.first_route)),
                                               name_addr(str("<sip:p2.example.com;lr>")),
                                               name_addr(str("<sip:42@192.0.2.2:5062>"))};
    send("INFO");
    ASSERT_EQ(sent.size(), 1u);
    sip_message& out = sent[0];
    EXPECT_EQ(s(out.request_uri.to_string()), r.request_uri);
    std::vector<std::string> routes;
    for (name_addr& n : out.route) routes.push_back(s(n.get_uri().to_string()));
    EXPECT_EQ(routes, r.routes);
    EXPECT_EQ(out.strict_route, r.strict);
    EXPECT_TRUE(out.outbound_proxy.empty());  // in the dialog: no proxy
    EXPECT_EQ(s(out.connection), "udp:1");
  }
}

TEST_F(send_request_test, dialog_creating_requests_and_unknown_tags) {
  // No To tag: the initial record and the outbound proxy.
  leg.remote_party.set_tag(str());
  send("INVITE");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(s(sent[0].request_uri.to_string()), "sip:42@example.com");
  EXPECT_EQ(s(sent[0].outbound_proxy), "sip:proxy.example.com");
  // An unknown tag: only an ACK goes, along the initial record.
  leg.remote_party.set_tag(str("unknown"));
  send("BYE");
  EXPECT_EQ(sent.size(), 1u);
  send("ACK");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(s(sent[1].outbound_proxy), "sip:proxy.example.com");
  // A record without targets sends nothing.
  leg.dialog_records[str("empty")];
  leg.remote_party.set_tag(str("empty"));
  send("INFO");
  EXPECT_EQ(sent.size(), 2u);
  // In the dialog with use_outbound_proxy the proxy is kept.
  leg.remote_party.set_tag(str("far1"));
  leg.use_outbound_proxy = true;
  send("INFO");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(s(sent[2].outbound_proxy), "sip:proxy.example.com");
}

TEST_F(send_request_test, contact_user_by_the_first_account_name) {
  struct row {
    std::vector<const char*> names;
    const char* user;
  } rows[] = {{{"41@example.com", "x"}, "41"}, {{"alice"}, "alice"}, {{}, "41"}, {{""}, "41"}};
  for (const row& r : rows) {
    leg.auth_credentials.clear();
    for (const char* n : r.names) leg.auth_credentials.push_back({str(n), str("secret")});
    send("INFO");
    EXPECT_EQ(s(leg.contact_user_given), r.user);
  }
}

TEST_F(send_request_test, authorization_goes_under_the_leg_header_name) {
  send("INFO");
  EXPECT_TRUE(header_names(sent[0]).empty());
  leg.auth_header_name = str("Proxy-Authorization");
  send("INFO");
  EXPECT_EQ(header_names(sent[1]),
            std::vector<std::string>{"Proxy-Authorization: Digest m=INFO,u=sip:42@192.0.2.2:5062"});
}

TEST_F(send_request_test, pending_slots_keep_the_last_request_of_each_kind) {
  send("INVITE");
  send("INVITE");
  EXPECT_TRUE(has_line(log, log_cat_sip, 5, "Port 7: Last INVITE request not finished"));
  send("REFER");
  send("INFO");
  EXPECT_TRUE(has_line(log, log_cat_sip, 5, "Port 7: Sending INFO before the last request REFER is finished"));
  send("ACK");
  EXPECT_EQ(s(leg.last_invite.method), "INVITE");
  EXPECT_EQ(s(leg.last_request.method), "INFO");
  EXPECT_EQ(sent.size(), 5u);
}

TEST_F(send_request_test, transport_data_of_the_leg_goes_with_the_request) {
  leg.domain_id = 3;
  leg.trunk_id = str("9");
  leg.auth_credentials = {{str("41"), str("pw1")}, {str("alt"), str("pw2")}};
  send("INFO");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(s(sent[0].connection), "udp:1");
  EXPECT_EQ(sent[0].port, 7);
  EXPECT_EQ(sent[0].domain, 3);
  EXPECT_EQ(s(sent[0].trunk_key), "9");
  ASSERT_EQ(sent[0].credentials.size(), 2u);
  EXPECT_EQ(s(sent[0].credentials[1].user), "alt");
  EXPECT_EQ(s(sent[0].credentials[1].password), "pw2");
}

TEST_F(send_request_test, bye_goes_with_the_old_tag_and_the_leg_takes_the_new_one) {
  leg.reason_header = str("Q.850;cause=16");
  send_bye_on(leg, str("local7"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(s(sent[0].method), "BYE");
  EXPECT_EQ(s(sent[0].to.tag()), "far1");
  EXPECT_EQ(s(sent[0].request_uri.to_string()), "sip:42@192.0.2.2:5062");  // routed by the far1 record
  EXPECT_EQ(s(sent[0].get_header(str("Reason"), str())), "Q.850;cause=16");
  EXPECT_EQ(s(leg.remote_party.tag()), "local7");
  EXPECT_NE(leg.bye_time, 0u);
  leg.remote_party.set_tag(str("far1"));
  send_refer_on(leg, str("<sip:43@example.com>"));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(s(sent[1].method), "REFER");
  EXPECT_EQ(s(sent[1].get_header(str("Refer-To"), str())), "<sip:43@example.com>");
  EXPECT_EQ(s(leg.last_request.method), "REFER");
}

}  // namespace send_request_test
