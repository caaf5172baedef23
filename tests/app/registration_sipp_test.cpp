// Phones registering end to end, both halves of the program for real: sipp
// as extension 100 registers and subscribes over a UDP socket of the
// listeners; the server's registrar asks for the Call-ID's policy,
// challenges with digest and hands each request to the registration code,
// whose answers it sends back. The test drives the threads (socket, bus
// queues, timers) and owns the rows of the domain and the account.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/hooks.h"
#include "bus/post_in_dialog.h"
#include "bus/setting_numbers.h"
#include "bus/soap_queues.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/clock.h"
#include "foundation/mutex.h"
#include "foundation/time_text.h"
#include "foundation/timer.h"
#include "pbx/sip_transmit/sip_intake.h"
#include "server/access_list.h"
#include "server/registrar/reg_instance.h"
#include "tests/app/control_test_util.h"
#include "tests/support/both_halves.h"
#include "tests/support/sipp_peer.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace control_test;

constexpr const char* domain_name = "pbx.test";
constexpr const char* password = "Pw-100-secret";

std::string n(int32_t v) { return std::to_string(v); }

// One REGISTER (or SUBSCRIBE) of the sipp call's Call-ID (sipp tells its
// calls apart by it; `id` only names the From tag), answered either at once or
// after a digest challenge (with `challenged`, only after one); the final
// answer must be `status` and, when given, match `check` (a regular
// expression over the whole answer).
std::string step(const std::string& id, const std::string& method, const std::string& contact,
                 const std::string& expires, const std::string& status, const std::string& check,
                 const std::string& extra = "", bool challenged = false) {
  static int steps = 0;
  const std::string label = std::to_string(++steps);
  auto request = [&](bool auth) {
    return "  <send retrans=\"4000\">\n    <![CDATA[\n" + method +
           " sip:[remote_ip]:[remote_port] SIP/2.0\n"
           "Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]\n"
           "From: <sip:100@" + domain_name + ">;tag=[pid]" + id + "\n"
           "To: <sip:100@" + domain_name + ">\n"
           "Call-ID: [call_id]\n"
           "CSeq: [cseq] " + method + "\n"
           "Contact: " + contact + "\n"
           "Expires: " + expires + "\n" + extra + (auth ? "[authentication username=100]\n" : "") +
           "Max-Forwards: 70\nUser-Agent: sipp\nContent-Length: 0\n\n    ]]>\n  </send>\n";
  };
  auto answer = [&](const std::string& next) {
    std::string s = "  <recv response=\"" + status + "\"" + (next.empty() ? "" : " next=\"" + next + "\"");
    if (check.empty()) return s + "/>\n";
    return s + ">\n    <action><ereg regexp=\"" + check +
           "\" search_in=\"msg\" check_it=\"true\" assign_to=\"m" + label + "\"/></action>\n  </recv>\n";
  };
  if (challenged)  // the request must be challenged before it is answered
    return request(false) + "  <recv response=\"401\" auth=\"true\"/>\n" + request(true) + answer("") +
           (check.empty() ? "" : "  <Reference variables=\"m" + label + "\"/>\n");
  return request(false) + "  <recv response=\"401\" auth=\"true\" optional=\"true\" next=\"auth" + label + "\"/>\n" +
         answer("done" + label) + "  <label id=\"auth" + label + "\"/>\n" + request(true) + answer("") +
         "  <label id=\"done" + label + "\"/>\n";
}

std::string scenario(const std::string& steps) {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<scenario name=\"registration\">\n" + steps +
         "</scenario>\n";
}

class RegistrationSipp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.create("registration_sipp_"));
    ASSERT_TRUE(dir.enter());
    register_tables();
    for (table* tb : tables()) {
      tb->set_persist(false);
      tb->clear();
    }
    install_hooks();
    ctrl_run_mutex.lock("RegistrationSipp", 1);
    post_all_settings();
    ctrl_run_mutex.unlock("RegistrationSipp", 2);
    srv_run_mutex.lock("RegistrationSipp", 3);
    kadmel_soap();
    srv_run_mutex.unlock("RegistrationSipp", 4);
    ASSERT_TRUE(sip_udp_sockets[5].open(0, loopback4(), true));
    udp_port = sip_udp_sockets[5].local_port();
    const int32_t d = row(domains, {{&col_domains_name, domain_name}});
    row(domain_alias, {{&col_domain_alias_name, domain_name}, {&col_domain_alias_domain, n(d)}});
    const int32_t sub = row(extensions, {});
    extensions.set(sub, str("password"), str(password), false, false);
    account = row(users, {{&col_users_type, "extensions"}, {&col_users_domain, n(d)}, {&col_users_id, n(sub)}});
    const int32_t alias =
        row(user_alias, {{&col_user_alias_domain, n(d)}, {&col_user_alias_name, "100"}, {&col_user_alias_user, n(account)}});
    users.set(account, col_users_alias, str::str_int(alias), false, false);
  }

  void TearDown() override {
    ctrl_run_mutex.lock("RegistrationSipp", 5);
    out_flush();
    tellmar_soap();
    for (table* tb : tables()) tb->clear();
    access_lists_clear();
    ctrl_run_mutex.unlock("RegistrationSipp", 6);
    srv_run_mutex.lock("RegistrationSipp", 7);
    kadmel_soap();
    srv_run_mutex.unlock("RegistrationSipp", 8);
    sip_udp_sockets.erase(5);
    dir.remove();
  }

  static std::vector<table*> tables() {
    return {&domains, &domain_alias, &users, &user_alias, &extensions, &registrations, &regidx, &mohs, &colines};
  }

  static int32_t row(table& tb, std::initializer_list<std::pair<const str*, std::string>> cells) {
    int32_t id = tb.create_row(false);
    for (const auto& [column, value] : cells) tb.set(id, *column, str(value.c_str()), false, false);
    return id;
  }

  void pass(int wait_ms) { both_halves::pass(5, wait_ms); }

  // Runs the steps as one sipp call against the server's socket.
  bool run(const std::string& steps, const char* secret, std::string& report, int local_port = 0) {
    sipp_peer::sipp_run sipp("registration_sipp");
    const int port = local_port ? local_port : sipp_peer::free_port();
    if (!sipp.start(scenario(steps),
                    {"127.0.0.1:" + std::to_string(udp_port), "-p", std::to_string(port), "-au", "100", "-ap", secret,
                     "-m", "1"},
                    20))
      return false;
    while (sipp.running()) pass(20);
    for (int i = 0; i < 5; ++i) pass(10);
    report = sipp.report();
    return sipp.passed();
  }

  int32_t registration_rows() {
    ctrl_run_mutex.lock("RegistrationSipp", 15);
    const int32_t count = registrations.count2(col_registrations_tuser, str::str_int(account),
                                               col_registrations_event, str());
    ctrl_run_mutex.unlock("RegistrationSipp", 16);
    return count;
  }

  temp_dir dir;
  int udp_port = 0;
  int32_t account = 0;
};

TEST_F(RegistrationSipp, LimitsExpiriesRefreshesAndEvents) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  std::string report;
  // A long expiry is cut to max_expires (the registrar spreads what it
  // tells the phone by up to 2 s).
  // The first REGISTER of a Call-ID is always challenged.
  ASSERT_TRUE(run(step("r1", "REGISTER", "<sip:100@[local_ip]:[local_port]>", "7200", "200",
                       "expires=(358|359|360|361|362)[^0-9]", "", true),
                  password, report))
      << report;
  // A short one is raised to min_expires; the same request again is a bare
  // refresh.
  ASSERT_TRUE(run(step("r2", "REGISTER", "<sip:100@[local_ip]:[local_port]>", "10", "200",
                       "expires=(28|29|30|31|32)[^0-9]") +
                      step("r2", "REGISTER", "<sip:100@[local_ip]:[local_port]>", "10", "200", ""),
                  password, report))
      << report;
  // Three more phones, each its own Call-ID: five in all.
  for (int i = 3; i <= 5; ++i)
    EXPECT_TRUE(run(step("r" + std::to_string(i), "REGISTER", "<sip:100@10.0.0." + std::to_string(i) + ":5060>",
                         "60", "200", ""),
                    password, report))
        << report;
  EXPECT_TRUE(run(step("r6", "REGISTER", "<sip:100@10.0.0.6:5060>", "60", "403", "Too Many Registrations"), password,
                  report))
      << report;
  EXPECT_TRUE(run(step("s1", "SUBSCRIBE", "<sip:100@[local_ip]:[local_port]>", "60", "489", "",
                       "Event: presence\nAccept: application/pidf+xml\n"),
                  password, report))
      << report;
  EXPECT_EQ(registration_rows(), 5);
  ctrl_run_mutex.lock("RegistrationSipp", 17);
  uint64_t soonest = UINT64_MAX;
  for (int32_t r : registrations.all_rows())
    soonest = std::min(soonest, time_from_hex(registrations.get(r, col_registrations_date)));
  ctrl_run_mutex.unlock("RegistrationSipp", 18);
  // 30 s granted and 15 s of grace: the refreshed row lives on.
  EXPECT_NEAR((static_cast<int64_t>(soonest) - static_cast<int64_t>(now_ns())) / 1000000000, 45, 3);
}

TEST_F(RegistrationSipp, AWrongPasswordIsRefused) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  // The answer to the second attempt is a refusal: 401 again or 403.
  std::string steps = R"(  <send retrans="4000">
    <![CDATA[
REGISTER sip:[remote_ip]:[remote_port] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:100@pbx.test>;tag=[pid]
To: <sip:100@pbx.test>
Call-ID: [call_id]
CSeq: 1 REGISTER
Contact: <sip:100@[local_ip]:[local_port]>
Expires: 60
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
  <recv response="401" auth="true"/>
  <send retrans="4000">
    <![CDATA[
REGISTER sip:[remote_ip]:[remote_port] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:100@pbx.test>;tag=[pid]
To: <sip:100@pbx.test>
Call-ID: [call_id]
CSeq: 2 REGISTER
Contact: <sip:100@[local_ip]:[local_port]>
Expires: 60
[authentication username=100]
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
  <recv response="401" optional="true" next="refused"/>
  <recv response="403"/>
  <label id="refused"/>
)";
  std::string report;
  EXPECT_TRUE(run(steps, "not-the-password", report)) << report;
  EXPECT_EQ(registration_rows(), 0);
}

// A lone "*" with Expires 0 removes every registration of the account,
// but only once the phone has proved the password: the first answer is a
// challenge, a wrong password removes nothing.
TEST_F(RegistrationSipp, AStarWithExpiresZeroClearsTheRegistrations) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  std::string report;
  for (int i = 1; i <= 2; ++i)
    ASSERT_TRUE(run(step("c" + std::to_string(i), "REGISTER", "<sip:100@10.0.0." + std::to_string(i) + ":5060>",
                         "60", "200", ""),
                    password, report))
        << report;
  ASSERT_EQ(registration_rows(), 2);
  auto star = [](const std::string& final_answers) {
    auto request = [](const char* cseq, bool auth) {
      return std::string("  <send retrans=\"4000\">\n    <![CDATA[\n"
                         "REGISTER sip:[remote_ip]:[remote_port] SIP/2.0\n"
                         "Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]\n"
                         "From: <sip:100@pbx.test>;tag=[pid]star\n"
                         "To: <sip:100@pbx.test>\n"
                         "Call-ID: [call_id]\n"
                         "CSeq: ") +
             cseq + " REGISTER\nContact: *\nExpires: 0\n" + (auth ? "[authentication username=100]\n" : "") +
             "Max-Forwards: 70\nContent-Length: 0\n\n    ]]>\n  </send>\n";
    };
    return request("1", false) + "  <recv response=\"401\" auth=\"true\"/>\n" + request("2", true) + final_answers;
  };
  // The wrong password: challenged again or refused, and nothing removed.
  EXPECT_TRUE(run(star("  <recv response=\"401\" optional=\"true\" next=\"refused\"/>\n"
                       "  <recv response=\"403\"/>\n  <label id=\"refused\"/>\n"),
                  "not-the-password", report))
      << report;
  EXPECT_EQ(registration_rows(), 2);
  // The right one: 200 without any binding left to list.
  EXPECT_TRUE(run(star("  <recv response=\"200\">\n    <action><ereg regexp=\"sip\" search_in=\"hdr\" "
                       "header=\"Contact:\" check_it_inverse=\"true\" assign_to=\"bound\"/></action>\n  </recv>\n"
                       "  <Reference variables=\"bound\"/>\n"),
                  password, report))
      << report;
  EXPECT_EQ(registration_rows(), 0);
}

// The control side reaches a registered phone: a message-waiting NOTIFY
// (kind 53), a MESSAGE (kind 52) and a REFER (kind 56) leave along the
// route the phone registered with and reach it at its contact.
TEST_F(RegistrationSipp, ARegisteredPhoneGetsNotifyMessageAndRefer) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  const int phone_port = sipp_peer::free_port();
  std::string report;
  ASSERT_TRUE(run(step("n1", "REGISTER", "<sip:100@[local_ip]:[local_port]>", "120", "200", ""), password, report,
                  phone_port))
      << report;
  str registration;
  srv_run_mutex.lock("RegistrationSipp", 19);
  for (auto& [call_id, record] : reg_ins)
    if (record.answered && record.event.empty()) registration = call_id;
  srv_run_mutex.unlock("RegistrationSipp", 20);
  ASSERT_FALSE(registration.empty());

  // The phone again, now answering whatever comes, three times.
  const std::string phone = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<scenario name=\"phone\">\n"
                            "  <recv request=\"NOTIFY|MESSAGE|REFER\" regexp_match=\"true\"/>\n" +
                            sipp_peer::ok_to_last_request + "</scenario>\n";
  sipp_peer::sipp_run sipp("registered_phone");
  ASSERT_TRUE(sipp.start(phone, {"-p", std::to_string(phone_port), "-m", "3"}, 20));
  ctrl_run_mutex.lock("RegistrationSipp", 21);
  post_send_notify(registration, str("message-summary"), str("application/simple-message-summary"),
                   str("Messages-Waiting: yes\r\nVoice-Message: 1/0\r\n"));
  post_send_message({registration}, str("MESSAGE"), str("<sip:200@pbx.test>"), str("<sip:100@pbx.test>"),
                    str("im-1@pbx.test"), str("text/plain"), str("hello from the pbx"), {{str("Subject"), str("hi")}});
  post_send_refer_to_registration(str("no-leg"), str("sip:100@pbx.test"), str("<sip:100@pbx.test>"),
                                  str("<sip:50@pbx.test>"), str(), registration);
  ctrl_run_mutex.unlock("RegistrationSipp", 22);
  while (sipp.running()) pass(20);
  for (int i = 0; i < 5; ++i) pass(10);
  ASSERT_TRUE(sipp.passed()) << sipp.report();
  const std::string log = sipp.messages();
  const std::string target = " sip:100@127.0.0.1:" + std::to_string(phone_port);
  for (const std::string& seen :
       {"NOTIFY" + target, std::string("Event: message-summary"), std::string("Subscription-State: terminated;reason=noresource"),
        std::string("Messages-Waiting: yes"), "MESSAGE" + target, std::string("Call-ID: im-1@pbx.test"),
        std::string("Subject: hi"), std::string("hello from the pbx"), "REFER" + target,
        std::string("Refer-To: <sip:50@pbx.test>")})
    EXPECT_NE(log.find(seen), std::string::npos) << seen << "\n" << log;
}

}  // namespace
