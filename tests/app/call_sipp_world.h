// What the call peer tests share: both halves of the program with the
// program's own up handlers, the server's copy of the settings as at
// start-up, a UDP socket of the listeners, a domain with its extensions
// and their registrations at sipp phones. set_up and tear_down belong in the
// test's SetUp and TearDown; the rows are the test's, emptied at both ends.
//
// Header-only, for the tests alone.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/hooks.h"
#include "bus/setting_numbers.h"
#include "bus/soap_queues.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/mutex.h"
#include "pbx/call_hangup.h"
#include "pbx/cobj_timeouts.h"
#include "server/call_port/port_table.h"
#include "server/codecs/codec_registry.h"
#include "tests/app/control_test_util.h"
#include "tests/support/both_halves.h"
#include "tests/support/temp_dir.h"

namespace call_sipp {

inline std::string n(int32_t v) { return std::to_string(v); }

// The caller's scenario up to its second INVITE: extension 100 of pbx.test
// calls `callee` (101 unless given) with the offer `sdp`, is challenged (401
// or 407), acknowledges the challenge and sends the INVITE again with its
// credentials (sipp's -au and -ap). sipp's UDP retransmissions start after
// 4 s: loopback loses nothing, and a retransmission caused only by a slow
// machine brings repeated responses the scenarios do not expect.
inline std::string caller_challenged_invite(const std::string& scenario_name, const std::string& sdp,
                                            const std::string& callee = "101") {
  const std::string invite_head = "INVITE sip:" + callee + R"(@pbx.test SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:100@pbx.test>;tag=[call_number]
To: <sip:)" + callee + R"(@pbx.test>
Call-ID: [call_id]
Contact: <sip:100@[local_ip]:[local_port];transport=[transport]>
Max-Forwards: 70
Content-Type: application/sdp
)";
  return R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name=")" + scenario_name + R"(">
  <send retrans="4000">
    <![CDATA[
)" + invite_head + R"(CSeq: 1 INVITE
Content-Length: [len]

)" + sdp + R"(    ]]>
  </send>
  <recv response="100" optional="true"/>
  <recv response="407" optional="true" next="challenged" auth="true"/>
  <recv response="401" auth="true"/>
  <label id="challenged"/>
  <send>
    <![CDATA[
ACK sip:)" + callee + R"(@pbx.test SIP/2.0
[last_Via:]
From: <sip:100@pbx.test>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: 1 ACK
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
  <send retrans="4000">
    <![CDATA[
)" + invite_head + R"(CSeq: 2 INVITE
[authentication]
Content-Length: [len]

)" + sdp + R"(    ]]>
  </send>
)";
}

// The rest of the caller's call after caller_challenged_invite when the
// callee answers: ring (180) and answer, the ACK, the media `actions`
// (sipp <exec> lines) for talk_ms, then `after_talk` (more actions, may be
// empty) and the caller's BYE.
inline std::string caller_answered_call(const std::string& actions, int talk_ms, const std::string& after_talk = "") {
  std::string s = R"(  <recv response="100" optional="true"/>
  <recv response="180"/>
  <recv response="200" rtd="true"/>
  <send>
    <![CDATA[
ACK sip:101@pbx.test SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:100@pbx.test>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: 2 ACK
Contact: <sip:100@[local_ip]:[local_port];transport=[transport]>
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
  <nop>
    <action>
)" + actions + R"(    </action>
  </nop>
  <pause milliseconds=")" + std::to_string(talk_ms) + R"("/>
)";
  if (!after_talk.empty()) s += "  <nop>\n    <action>\n" + after_talk + "    </action>\n  </nop>\n";
  return s + R"(  <send retrans="4000">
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

struct world {
  static constexpr int32_t socket = 5;  // the SIP UDP socket of the listeners

  // ring180: the caller hears the callee's phone ring as 180, else (the
  // default) as 183 with ring-back as early media.
  void set_up(const char* name, const char* domain_name, bool ring180) {
    ASSERT_TRUE(dir.create(name));
    ASSERT_TRUE(dir.enter());
    register_tables();
    for (table* tb : tables()) {
      tb->set_persist(false);
      tb->clear();
    }
    cdr.clear();
    install_hooks();
    ctrl_run_mutex.lock("call_sipp::world", 1);
    saved_ring180 = ctrl_read_registry(reg_ring180);
    ctrl_write_registry(reg_ring180, str(ring180 ? "true" : "false"), false);
    post_all_settings();
    ctrl_run_mutex.unlock("call_sipp::world", 2);
    srv_run_mutex.lock("call_sipp::world", 3);
    kadmel_soap();
    srv_run_mutex.unlock("call_sipp::world", 4);
    load_codec_preference();
    ASSERT_TRUE(sip_udp_sockets[socket].open(0, control_test::loopback4(), true));
    udp_port = sip_udp_sockets[socket].local_port();
    domain = row(domains, {{&col_domains_name, domain_name}});
    row(domain_alias, {{&col_domain_alias_name, domain_name}, {&col_domain_alias_domain, n(domain)}});
  }

  // Legs left over and what they post are taken here, so that no later test
  // of the program gets them.
  void tear_down() {
    srv_run_mutex.lock("call_sipp::world", 5);
    kadmel_soap();
    for (int32_t i = 0; i < call_port_count; ++i)
      if (call_port* p = call_port_at(i); p && !p->is_free()) call_port::erase_call_port(i);
    srv_run_mutex.unlock("call_sipp::world", 6);
    ctrl_run_mutex.lock("call_sipp::world", 7);
    out_flush();
    tellmar_soap();
    cobj_delete_timers.clear();
    clear_cobj_timeouts();
    for (table* tb : tables()) tb->clear();
    cdr.clear();
    ctrl_write_registry(reg_ring180, saved_ring180, false);
    ctrl_run_mutex.unlock("call_sipp::world", 8);
    sip_udp_sockets.erase(socket);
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

  // An extension reached by its number, with its SIP password.
  int32_t extension(const char* number, const char* password) const {
    const int32_t sub = row(extensions, {});
    extensions.set(sub, str("password"), str(password), false, false);
    const int32_t a =
        row(users, {{&col_users_type, "extensions"}, {&col_users_domain, n(domain)}, {&col_users_id, n(sub)}});
    const int32_t alias = row(
        user_alias, {{&col_user_alias_domain, n(domain)}, {&col_user_alias_name, number}, {&col_user_alias_user, n(a)}});
    users.set(a, col_users_alias, str::str_int(alias), false, false);
    return a;
  }

  // A phone of the account registered at a sipp UAS's address over the
  // server's UDP socket, under its own Call-ID.
  void register_phone(int32_t account, const std::string& number, int sipp_port, const std::string& call_id) const {
    const std::string address = "127.0.0.1:" + std::to_string(sipp_port);
    row(registrations, {{&col_registrations_domain, n(domain)},
                        {&col_registrations_fuser, n(account)},
                        {&col_registrations_tuser, n(account)},
                        {&col_registrations_contact, "<sip:" + number + "@" + address + ">"},
                        {&col_registrations_callid, call_id},
                        {&col_registrations_adr, "udp:" + address},
                        {&col_registrations_socket, "udp:" + n(socket)},
                        {&col_registrations_user_agent, "sipp"}});
  }

  void pass(int wait_ms) const { both_halves::pass(socket, wait_ms); }

  temp_dir dir;
  str saved_ring180;
  int udp_port = 0;
  int32_t domain = 0;
};

}  // namespace call_sipp
