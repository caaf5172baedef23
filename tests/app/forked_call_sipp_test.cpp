// A call to an extension with two registrations, end to end with both
// halves of the program for real: sipp as extension 100 calls 101, whose
// two phones are two sipp UAS on ports of their own. Both phones ring; the
// first to answer is connected and the other is cancelled; a busy phone
// leaves the other ringing, and only when both are busy does the caller
// hear busy. Every phone that ends with a failure checks that the ACK it
// gets belongs to its INVITE's transaction (same branch, same
// Request-URI). The test drives the threads (socket, bus queues, timers)
// and owns the rows of the domain, the accounts and the registrations.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "app/hooks.h"
#include "bus/setting_numbers.h"
#include "bus/soap_queues.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/mutex.h"
#include "foundation/timer.h"
#include "pbx/call_hangup.h"
#include "pbx/cobj_timeouts.h"
#include "server/call_port/port_table.h"
#include "server/codecs/codec_registry.h"
#include "tests/app/control_test_util.h"
#include "tests/support/both_halves.h"
#include "tests/support/call_ports.h"
#include "tests/support/sipp_peer.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace control_test;

constexpr const char* domain_name = "pbx.test";
constexpr const char* caller_password = "Pw-100-secret";

std::string n(int32_t v) { return std::to_string(v); }

const std::string pcmu_sdp = R"(v=0
o=sipp 1 1 IN IP[local_ip_type] [local_ip]
s=-
c=IN IP[media_ip_type] [media_ip]
t=0 0
m=audio [media_port] RTP/AVP 0
a=rtpmap:0 PCMU/8000
)";

// What one phone of 101 does with its INVITE.
enum class phone { answers, cancelled, busy };
// How the caller's call ends: connected (the caller hangs up) or busy.
enum class caller_end { connected, busy };

// The caller: challenged once, then rings (as often as the phones ring)
// until the final answer.
std::string caller_scenario(caller_end end) {
  const std::string invite_head = R"(INVITE sip:101@pbx.test SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:100@pbx.test>;tag=[call_number]
To: <sip:101@pbx.test>
Call-ID: [call_id]
Contact: <sip:100@[local_ip]:[local_port];transport=[transport]>
Max-Forwards: 70
Content-Type: application/sdp
)";
  auto ack = [](const char* cseq, bool own_via) {
    return std::string(R"(  <send>
    <![CDATA[
ACK sip:101@pbx.test SIP/2.0
)") + (own_via ? "Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]\n" : "[last_Via:]\n") +
           R"(From: <sip:100@pbx.test>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: )" + cseq + R"( ACK
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
)";
  };
  std::string s = R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="forked call: caller">
  <send retrans="4000">
    <![CDATA[
)" + invite_head + R"(CSeq: 1 INVITE
Content-Length: [len]

)" + pcmu_sdp + R"(    ]]>
  </send>
  <recv response="100" optional="true"/>
  <recv response="407" optional="true" next="challenged" auth="true"/>
  <recv response="401" auth="true"/>
  <label id="challenged"/>
)" + ack("1", false) + R"(  <send retrans="4000">
    <![CDATA[
)" + invite_head + R"(CSeq: 2 INVITE
[authentication]
Content-Length: [len]

)" + pcmu_sdp + R"(    ]]>
  </send>
  <label id="ringing"/>
  <recv response="100" optional="true" next="ringing"/>
  <recv response="180" optional="true" next="ringing"/>
  <recv response="183" optional="true" next="ringing"/>
)";
  if (end == caller_end::busy) return s + "  <recv response=\"486\"/>\n" + ack("2", false) + "</scenario>\n";
  return s + R"(  <recv response="200"/>
)" + ack("2", true) + R"(  <pause milliseconds="300"/>
  <send retrans="4000">
    <![CDATA[
BYE sip:101@pbx.test SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:100@pbx.test>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: 3 BYE
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
  <recv response="200"/>
</scenario>
)";
}

// A response of the phone to the INVITE it got (the CANCEL, if any, came
// in the INVITE's transaction and carries its Via).
std::string phone_response(const char* status) {
  return std::string(R"(  <send>
    <![CDATA[
SIP/2.0 )") + status + R"(
[last_Via:]
[last_From:]
[last_To:];tag=[pid]sipp[call_number]
[last_Call-ID:]
CSeq: [$invite_cseq] INVITE
Contact: <sip:101@[local_ip]:[local_port];transport=[transport]>
Content-Length: 0

    ]]>
  </send>
)";
}

// The ACK of a failure answer is part of the INVITE's transaction (RFC 3261
// 17.1.1.3): it must carry the INVITE's branch and Request-URI.
const std::string failure_ack = R"sipp(  <recv request="ACK">
    <action>
      <ereg regexp="^ACK ([^ ]+)" search_in="msg" check_it="true" assign_to="ack_line,ack_uri"/>
      <ereg regexp="branch=([^;, ]+)" search_in="hdr" header="Via:" check_it="true" assign_to="ack_via,ack_branch"/>
      <strcmp assign_to="same_branch" variable="invite_branch" variable2="ack_branch" check_it="true"/>
      <strcmp assign_to="same_uri" variable="invite_uri" variable2="ack_uri" check_it="true"/>
    </action>
  </recv>
  <Reference variables="ack_line,ack_via,same_branch,same_uri"/>
)sipp";

// ring_ms: how long the phone rings before it answers or is busy.
std::string phone_scenario(phone what, int ring_ms) {
  std::string s = R"sipp(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="forked call: phone of 101">
  <recv request="INVITE">
    <action>
      <ereg regexp="sip:100@pbx\.test" search_in="hdr" header="From:" check_it="true" assign_to="caller"/>
      <ereg regexp="^INVITE ([^ ]+)" search_in="msg" check_it="true" assign_to="invite_line,invite_uri"/>
      <ereg regexp="branch=([^;, ]+)" search_in="hdr" header="Via:" check_it="true" assign_to="invite_via,invite_branch"/>
      <ereg regexp="([0-9]+)" search_in="hdr" header="CSeq:" check_it="true" assign_to="cseq_text,invite_cseq"/>
    </action>
  </recv>
  <Reference variables="caller,invite_line,invite_via,cseq_text"/>
)sipp" + phone_response("180 Ringing");
  if (what == phone::cancelled) {
    return s + R"(  <recv request="CANCEL"/>
)" + sipp_peer::ok_to_last_request +
           phone_response("487 Request Terminated") + failure_ack + "</scenario>\n";
  }
  s += "  <pause milliseconds=\"" + std::to_string(ring_ms) + "\"/>\n";
  if (what == phone::busy) return s + phone_response("486 Busy Here") + failure_ack + "</scenario>\n";
  return s + R"(  <Reference variables="invite_uri,invite_branch"/>
  <send>
    <![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:];tag=[pid]sipp[call_number]
[last_Call-ID:]
[last_CSeq:]
Contact: <sip:101@[local_ip]:[local_port];transport=[transport]>
Content-Type: application/sdp
Content-Length: [len]

)" + pcmu_sdp + R"(    ]]>
  </send>
  <recv request="ACK"/>
  <recv request="BYE"/>
)" + sipp_peer::ok_to_last_request +
         "</scenario>\n";
}

struct forked_call_case {
  const char* name;
  phone first;
  int first_ring_ms;
  phone second;
  int second_ring_ms;
  caller_end caller;
};

void PrintTo(const forked_call_case& c, std::ostream* os) { *os << c.name; }

class ForkedCallSipp : public ::testing::TestWithParam<forked_call_case> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.create("forked_call_"));
    ASSERT_TRUE(dir.enter());
    register_tables();
    for (table* tb : tables()) {
      tb->set_persist(false);
      tb->clear();
    }
    cdr.clear();
    install_hooks();
    // The caller hears the phones ring as 180.
    ctrl_run_mutex.lock("ForkedCallSipp", 1);
    saved_ring180 = ctrl_read_registry(reg_ring180);
    ctrl_write_registry(reg_ring180, str("true"), false);
    post_all_settings();
    ctrl_run_mutex.unlock("ForkedCallSipp", 2);
    srv_run_mutex.lock("ForkedCallSipp", 3);
    kadmel_soap();
    srv_run_mutex.unlock("ForkedCallSipp", 4);
    load_codec_preference();
    ASSERT_TRUE(sip_udp_sockets[5].open(0, loopback4(), true));
    udp_port = sip_udp_sockets[5].local_port();

    domain = row(domains, {{&col_domains_name, domain_name}});
    row(domain_alias, {{&col_domain_alias_name, domain_name}, {&col_domain_alias_domain, n(domain)}});
    caller = extension("100", caller_password);
    callee = extension("101", "Pw-101-secret");
  }

  void TearDown() override {
    srv_run_mutex.lock("ForkedCallSipp", 5);
    kadmel_soap();
    for (int32_t i = 0; i < call_port_count; ++i)
      if (call_port* p = call_port_at(i); p && !p->is_free()) call_port::erase_call_port(i);
    srv_run_mutex.unlock("ForkedCallSipp", 6);
    ctrl_run_mutex.lock("ForkedCallSipp", 7);
    out_flush();
    tellmar_soap();
    cobj_delete_timers.clear();
    clear_cobj_timeouts();
    for (table* tb : tables()) tb->clear();
    cdr.clear();
    ctrl_write_registry(reg_ring180, saved_ring180, false);
    ctrl_run_mutex.unlock("ForkedCallSipp", 8);
    sip_udp_sockets.erase(5);
    dir.remove();
  }

  static std::vector<table*> tables() {
    return {&domains, &domain_alias, &users, &user_alias, &extensions, &registrations, &cobjs, &legs};
  }

  static int32_t row(table& tb, std::initializer_list<std::pair<const str*, std::string>> cells) {
    int32_t id = tb.create_row(false);
    for (const auto& [column, value] : cells) tb.set(id, *column, str(value.c_str()), false, false);
    return id;
  }

  int32_t extension(const char* number, const char* password) {
    const int32_t sub = row(extensions, {});
    extensions.set(sub, str("password"), str(password), false, false);
    const int32_t a =
        row(users, {{&col_users_type, "extensions"}, {&col_users_domain, n(domain)}, {&col_users_id, n(sub)}});
    const int32_t alias = row(
        user_alias, {{&col_user_alias_domain, n(domain)}, {&col_user_alias_name, number}, {&col_user_alias_user, n(a)}});
    users.set(a, col_users_alias, str::str_int(alias), false, false);
    return a;
  }

  // One phone of 101 registered at a sipp UAS's address over the server's
  // UDP socket; each registration a Call-ID of its own.
  void register_phone(int sipp_port, int number) {
    const std::string address = "127.0.0.1:" + std::to_string(sipp_port);
    row(registrations, {{&col_registrations_domain, n(domain)},
                        {&col_registrations_fuser, n(callee)},
                        {&col_registrations_tuser, n(callee)},
                        {&col_registrations_contact, "<sip:101@" + address + ">"},
                        {&col_registrations_callid, "reg-101-" + std::to_string(number) + "@127.0.0.1"},
                        {&col_registrations_adr, "udp:" + address},
                        {&col_registrations_socket, "udp:5"},
                        {&col_registrations_user_agent, "sipp"}});
  }

  void pass(int wait_ms) { both_halves::pass(5, wait_ms); }

  temp_dir dir;
  str saved_ring180;
  int udp_port = 0;
  int32_t domain = 0, caller = 0, callee = 0;
};

TEST_P(ForkedCallSipp, EveryRegistrationRings) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  const forked_call_case& c = GetParam();
  both_halves::media_thread media;

  sipp_peer::sipp_run first("forked_call_phone1");
  sipp_peer::sipp_run second("forked_call_phone2");
  const int first_port = sipp_peer::free_port();
  int second_port = sipp_peer::free_port();
  while (second_port == first_port) second_port = sipp_peer::free_port();
  register_phone(first_port, 1);
  register_phone(second_port, 2);
  for (auto [run, port, what, ring_ms] : {std::tuple{&first, first_port, c.first, c.first_ring_ms},
                                          std::tuple{&second, second_port, c.second, c.second_ring_ms}})
    ASSERT_TRUE(run->start(phone_scenario(what, ring_ms),
                           {"-p", std::to_string(port), "-mp", std::to_string(sipp_peer::free_port(SOCK_DGRAM, true)),
                            "-m", "1"},
                           20));
  usleep(200000);  // the phones bind their ports
  sipp_peer::sipp_run caller_sipp("forked_call_caller");
  ASSERT_TRUE(caller_sipp.start(caller_scenario(c.caller),
                                {"127.0.0.1:" + std::to_string(udp_port), "-p", std::to_string(sipp_peer::free_port()),
                                 "-mp", std::to_string(sipp_peer::free_port(SOCK_DGRAM, true)), "-au", "100", "-ap",
                                 caller_password, "-m", "1"},
                                20));
  while (caller_sipp.running() || first.running() || second.running()) pass(20);
  // What the last messages left to the threads: the hang-ups reported up.
  for (int i = 0; i < 10; ++i) pass(10);
  media.stop();

  EXPECT_TRUE(caller_sipp.passed()) << "caller\n" << caller_sipp.report();
  EXPECT_TRUE(first.passed()) << "first phone\n" << first.report();
  EXPECT_TRUE(second.passed()) << "second phone\n" << second.report();
  ctrl_run_mutex.lock("ForkedCallSipp", 9);
  EXPECT_EQ(legs.size(), 0) << "leg rows left";
  EXPECT_EQ(cobjs.size(), 0) << "call objects left";
  EXPECT_EQ(cdr.size(), 1) << "one call record";
  ctrl_run_mutex.unlock("ForkedCallSipp", 10);
  EXPECT_TRUE(every_call_port_free());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ForkedCallSipp,
    ::testing::Values(
        forked_call_case{"FirstPhoneAnswersSecondIsCancelled", phone::answers, 300, phone::cancelled, 0,
                         caller_end::connected},
        forked_call_case{"SecondPhoneAnswersFirstIsCancelled", phone::cancelled, 0, phone::answers, 300,
                         caller_end::connected},
        forked_call_case{"OneBusyTheOtherRingsOnAndAnswers", phone::busy, 200, phone::answers, 1500,
                         caller_end::connected},
        forked_call_case{"BothBusyTheCallerHearsBusy", phone::busy, 200, phone::busy, 800, caller_end::busy}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
