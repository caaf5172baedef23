#include "server/core/trunks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bus/post_trunk.h"
#include "bus/setting_numbers.h"
#include "crypto/digest.h"
#include "foundation/run_mutexes.h"
#include "server/core/kadmel_dispatch.h"
#include "server/core/kadmel_dispatch.h"
#include "tests/support/server_settings.h"
#include "server/transport/known_callids.h"
#include "bus/soap_queues.h"
#include "server/transport/send_path.h"
#include "server/trunks/trunk.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"
#include "tests/support/soap_fields.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_util.h"

namespace {

using namespace trunk_msg;

std::vector<std::string> registers_sent;  // trunk ids, in order
std::vector<std::string> known_removed;   // "call-id/tag"


// The trunk table emptied around each test, the settings the set-up reads
// and observers of what the handlers asked of the trunks.
class server_trunks : public ::testing::Test {
 protected:
  void SetUp() override {
    set_server_setting(reg_port_begin, str("20000"));
    set_server_setting(reg_port_end, str("30000"));
    set_server_setting(reg_max_ring_duration, str("120"));
    srv_run_mutex.lock("server_trunks", 1);
    clear();
    // Every registration cycle of a trunk without discovery reports its
    // addresses (kind 80) first: that report stands for the cycle here.
    out_post_observer = [](const str& message) {
      soap_fields m = read_soap(message);
      if (m.kind == kind_trunk_status && !m.fields.empty()) registers_sent.push_back(m.fields[0].second);
    };
    send_packet_observer = [](const sip_message&) {};
    disconnect_sip_clients_hook = [](const str& id) { registers_sent.push_back("disconnect " + to_std(id)); };
    remove_known_callid_observer = [](const str& call_id, const str& tag) {
      known_removed.push_back(to_std(call_id) + "/" + to_std(tag));
    };
  }
  void TearDown() override {
    out_post_observer = nullptr;
    send_packet_observer = nullptr;
    disconnect_sip_clients_hook = nullptr;
    remove_known_callid_observer = nullptr;
    clear();
    srv_run_mutex.unlock("server_trunks", 1);
  }
  static void clear() {
    trunk_table.clear();
    trunk_lines.clear();
    trunk_callids.clear();
    registers_sent.clear();
    known_removed.clear();
  }
  static void setup(const soap_field_list& fields) { soap_setup_trunk(soap_payload(fields)); }

};

TEST_F(server_trunks, SetupFieldTable) {
  struct Case {
    const char* name;
    soap_field_list fields;  // besides tag 85 "1"
    std::function<void(const trunk&)> check;
  } cases[] = {
      {"defaults of a message without fields", {},
       [](const trunk& t) {
         EXPECT_EQ(to_std(t.expires), "3600");
         EXPECT_EQ(to_std(t.fraction), "128");
         EXPECT_EQ(to_std(t.minimum), "10");
         EXPECT_EQ(t.use_history, 1000);
         EXPECT_TRUE(t.prack);
         EXPECT_TRUE(t.use_uuid);
         EXPECT_EQ(t.rtp_begin, 20000);
         EXPECT_EQ(t.rtp_end, 30000);
         EXPECT_EQ(t.request_timeout, 152);
         EXPECT_EQ(t.domain, 0);
         EXPECT_FALSE(t.registered);
       }},
      {"user falls back to the account", {{tag_account, "acc"}},
       [](const trunk& t) { EXPECT_EQ(to_std(t.reg_user), "acc"); }},
      {"user of its own", {{tag_account, "acc"}, {tag_user_name, "usr"}},
       [](const trunk& t) { EXPECT_EQ(to_std(t.reg_user), "usr"); }},
      {"use_history true", {{tag_use_history, "true"}}, [](const trunk& t) { EXPECT_EQ(t.use_history, 0); }},
      {"use_history number", {{tag_use_history, "25"}}, [](const trunk& t) { EXPECT_EQ(t.use_history, 25); }},
      {"use_history word", {{tag_use_history, "never"}}, [](const trunk& t) { EXPECT_EQ(t.use_history, 1000); }},
      {"ignore_18x_sdp true is not early", {{tag_ignore_18x_sdp, "true"}},
       [](const trunk& t) { EXPECT_FALSE(t.ignore_18x_sdp); }},
      {"ignore_18x_sdp early", {{tag_ignore_18x_sdp, "early"}}, [](const trunk& t) { EXPECT_TRUE(t.ignore_18x_sdp); }},
      {"prack off only with false", {{tag_prack, "no"}}, [](const trunk& t) { EXPECT_TRUE(t.prack); }},
      {"prack false", {{tag_prack, "false"}}, [](const trunk& t) { EXPECT_FALSE(t.prack); }},
      {"request timeout number", {{tag_request_timeout, "45"}}, [](const trunk& t) { EXPECT_EQ(t.request_timeout, 45); }},
      {"request timeout word falls back", {{tag_request_timeout, "soon"}},
       [](const trunk& t) { EXPECT_EQ(t.request_timeout, 152); }},
      {"keep-alive number", {{tag_keep_alive, "30"}}, [](const trunk& t) { EXPECT_EQ(t.keepalive_interval, 30); }},
      {"keep-alive word is off", {{tag_keep_alive, "off"}}, [](const trunk& t) { EXPECT_EQ(t.keepalive_interval, 0); }},
      {"aliases split at blanks", {{tag_domain_aliases, "b.com  a.com"}, {tag_trunk_aliases, "123 456"}},
       [](const trunk& t) {
         EXPECT_EQ(t.domain_names, (std::set<str>{str("a.com"), str("b.com")}));
         EXPECT_EQ(t.alias_names, (std::set<str>{str("123"), str("456")}));
       }},
      {"numbers", {{tag_rtp_begin, "x"}, {tag_rtp_end, "40000"}, {tag_sip_port, "5062"}, {tag_domain_id, "7"}},
       [](const trunk& t) {
         EXPECT_EQ(t.rtp_begin, 0);
         EXPECT_EQ(t.rtp_end, 40000);
         EXPECT_EQ(t.sip_port, 5062);
         EXPECT_EQ(t.domain, 7);
       }},
      {"flags need exactly true",
       {{tag_disabled, "true"}, {tag_rtcpxr, "TRUE"}, {tag_ice, "true"}, {tag_dtmf, "1"}, {tag_behind_nat, "true"}},
       [](const trunk& t) {
         EXPECT_TRUE(t.dis);
         EXPECT_FALSE(t.rtcpxr);
         EXPECT_TRUE(t.ice);
         EXPECT_FALSE(t.dtmf);
         EXPECT_TRUE(t.behind_nat);
       }},
      {"texts", {{tag_trunk_name, "Carrier"}, {tag_registrar, "sip.carrier.net:5080"}, {tag_password, "pw"},
                 {tag_cid_update, "upd"}, {tag_interoffice, "ignored"}, {250, "unknown"}},
       [](const trunk& t) {
         EXPECT_EQ(to_std(t.name), "Carrier");
         EXPECT_EQ(to_std(t.reg_registrar), "sip.carrier.net:5080");
         EXPECT_EQ(to_std(t.reg_pass), "pw");
         EXPECT_EQ(to_std(t.cid_update), "upd");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    soap_field_list fields = {{tag_name, "1"}, {tag_record_type, "gateway"}};
    fields.insert(fields.end(), c.fields.begin(), c.fields.end());
    setup(fields);
    ASSERT_EQ(trunk_table.size(), 1u);
    c.check(trunk_table.begin()->second);
  }
}

TEST_F(server_trunks, SecondSetupUpdatesTheSameObject) {
  setup({{tag_name, "4"}, {tag_trunk_name, "old"}, {tag_keep_alive, "20"}, {tag_use_uuid, "false"}});
  trunk& t = trunk_table.at(str("4"));
  t.call_id = str("abc@pbx");
  t.from_tag = str("77");
  t.line = str("0badcafe");
  t.keepalive_mode = 3;
  t.registered = true;
  setup({{tag_name, "4"}, {tag_trunk_name, "new"}, {tag_keep_alive, "off"}});
  ASSERT_EQ(trunk_table.size(), 1u);
  const trunk& again = trunk_table.at(str("4"));
  EXPECT_EQ(&again, &t);
  EXPECT_EQ(to_std(again.name), "new");
  EXPECT_EQ(to_std(again.call_id), "abc@pbx");
  EXPECT_EQ(to_std(again.from_tag), "77");
  EXPECT_EQ(to_std(again.line), "0badcafe");
  EXPECT_EQ(again.keepalive_mode, 3);  // a non-number leaves the state
  EXPECT_EQ(again.keepalive_interval, 0);
  EXPECT_FALSE(again.registered);
  EXPECT_FALSE(again.use_uuid);  // no tag 157: unchanged
  setup({{tag_name, "4"}, {tag_keep_alive, "25"}, {tag_use_uuid, ""}});
  EXPECT_EQ(again.keepalive_mode, 0);
  EXPECT_FALSE(again.use_uuid);  // empty tag 157: unchanged
  setup({{tag_name, "4"}, {tag_use_uuid, "true"}});
  EXPECT_TRUE(again.use_uuid);
  setup({{tag_name, "5"}, {tag_use_uuid, "false"}});
  EXPECT_FALSE(trunk_table.at(str("5")).use_uuid);
}

TEST_F(server_trunks, RegistrationStartTable) {
  struct Case {
    const char* name;
    soap_field_list fields;
    bool sends;
  } cases[] = {
      {"browser trunk sends nothing, whatever its account",
       {{tag_record_type, "wrtc"}, {tag_account, "acc"}, {tag_uuid, "u-1"}}, false},
      {"gateway without account discovers", {{tag_record_type, "gateway"}}, true},
      {"disabled gateway without account still discovers", {{tag_record_type, "gateway"}, {tag_disabled, "true"}}, true},
      {"registering trunk", {{tag_record_type, "register"}, {tag_account, "acc"}}, true},
      {"disabled registering trunk", {{tag_record_type, "register"}, {tag_account, "acc"}, {tag_disabled, "true"}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    soap_field_list fields = {{tag_name, "3"}, {tag_trunk_name, "T3"}};
    fields.insert(fields.end(), c.fields.begin(), c.fields.end());
    setup(fields);
    EXPECT_EQ(registers_sent, c.sends ? std::vector<std::string>{"3"} : std::vector<std::string>{});
  }
}

TEST_F(server_trunks, BrowserTrunkLineComesFromItsUuid) {
  setup({{tag_name, "8"}, {tag_record_type, "wrtc"}, {tag_uuid, "u-1"}});
  const std::string line = to_std(md5_hex(str("u-1"))).substr(0, 8);
  EXPECT_EQ(to_std(trunk_table.at(str("8")).line), line);
  ASSERT_EQ(trunk_lines.count(from_std(line)), 1u);
  EXPECT_EQ(to_std(trunk_lines.at(from_std(line))), "8");
  // A new uuid moves the line: the old one leads nowhere.
  setup({{tag_name, "8"}, {tag_record_type, "wrtc"}, {tag_uuid, "u-2"}});
  EXPECT_EQ(trunk_lines.count(from_std(line)), 0u);
  EXPECT_EQ(trunk_lines.size(), 1u);
}

TEST_F(server_trunks, DisabledTrunkIsLogged) {
  log_capture capture;
  log_levels levels({log_cat_trunk}, 9);
  setup({{tag_name, "3"}, {tag_trunk_name, "T3"}, {tag_account, "a"}, {tag_disabled, "true"}});
  EXPECT_TRUE(has_line(capture, log_cat_trunk, 5, "Trunk T3 is disabled. Not sending registration"));
}

TEST_F(server_trunks, DeleteRemovesTheTrunkAndWhatLeadsToIt) {
  setup({{tag_name, "1"}});
  setup({{tag_name, "2"}});
  trunk& t = trunk_table.at(str("1"));
  t.set_line(str("11111111"));
  t.call_id = str("one@pbx");
  t.from_tag = str("5");
  trunk_callids[str("one@pbx")] = str("1");
  trunk_table.at(str("2")).set_line(str("22222222"));
  soap_delete_trunk(soap_payload({{tag_name, "1"}}));
  EXPECT_EQ(trunk_table.count(str("1")), 0u);
  EXPECT_EQ(trunk_lines.count(str("11111111")), 0u);
  EXPECT_EQ(trunk_callids.count(str("one@pbx")), 0u);
  EXPECT_EQ(known_removed, std::vector<std::string>{"one@pbx/5"});
  EXPECT_EQ(trunk_table.count(str("2")), 1u);
  EXPECT_EQ(trunk_lines.count(str("22222222")), 1u);
  soap_delete_trunk(soap_payload({{tag_name, "9"}}));  // unknown: nothing
  EXPECT_EQ(trunk_table.size(), 1u);
}

TEST_F(server_trunks, ReregisterTable) {
  struct Case {
    const char* name;
    soap_field_list setup_fields;
    const char* id;
    std::vector<std::string> calls;
  } cases[] = {
      {"unknown id", {{tag_name, "1"}}, "2", {}},
      {"without account: connections first, then discovery", {{tag_name, "1"}}, "1", {"disconnect 1", "1"}},
      {"with account", {{tag_name, "1"}, {tag_account, "a"}}, "1", {"disconnect 1", "1"}},
      {"with account, disabled", {{tag_name, "1"}, {tag_account, "a"}, {tag_disabled, "true"}}, "1",
       {"disconnect 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    setup(c.setup_fields);
    registers_sent.clear();
    soap_reregister_trunk(soap_payload({{tag_name, c.id}}));
    EXPECT_EQ(registers_sent, c.calls);
  }
}

TEST_F(server_trunks, RefreshRestartsOnlyTimedOutEnabledRegistrations) {
  log_capture capture;
  log_levels levels({log_cat_trunk}, 9);
  setup({{tag_name, "1"}, {tag_trunk_name, "timed-out"}, {tag_account, "a"}});
  setup({{tag_name, "2"}, {tag_trunk_name, "registering"}, {tag_account, "a"}});
  setup({{tag_name, "3"}, {tag_trunk_name, "disabled"}, {tag_account, "a"}, {tag_disabled, "true"}});
  setup({{tag_name, "4"}, {tag_trunk_name, "gateway"}});
  trunk_table.at(str("1")).reg_state = 4;
  trunk_table.at(str("2")).reg_state = 5;
  trunk_table.at(str("3")).reg_state = 4;
  trunk_table.at(str("4")).reg_state = 4;
  registers_sent.clear();
  install_down_handlers();
  down_handlers[41](str("ignored"));
  EXPECT_EQ(registers_sent, std::vector<std::string>{"1"});
  EXPECT_TRUE(has_line(capture, log_cat_trunk, 1, "Re-Register after timeout on trunk 1"));
}

TEST_F(server_trunks, GarbageNeverCrashes) {
  for (const str& payload : garbage_payloads()) {
    soap_setup_trunk(payload);
    soap_reregister_trunk(payload);
    soap_delete_trunk(payload);
  }
  SUCCEED();
}

TEST(TrunkBuilders, TrustedAddressTable) {
  const std::string v4 = to_std(address_of("192.0.2.10"));
  const std::string v6 = to_std(address_of("2001:db8::1"));
  struct Case {
    const char* name;
    str message;
    soap_field_list expected;
  } cases[] = {
      {"address and port, one day",
       build_trusted_address(ip_endpoint(address_of("192.0.2.10"), 5060), 48, 1, 86400, str("Trunk T")),
       {{tag_address, v4}, {tag_prefix_bits, "48"}, {tag_port, "5060"}, {tag_access_list, "1"},
        {tag_max_duration, "86400"}, {tag_comment, "Trunk T"}}},
      {"network without port, duration or comment",
       build_trusted_address(ip_endpoint(address_of("2001:db8::1"), 0), 64, 2, 0, str()),
       {{tag_address, v6}, {tag_prefix_bits, "64"}, {tag_access_list, "2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    soap_fields m = read_soap(c.message);
    EXPECT_EQ(m.kind, kind_trusted_address);
    EXPECT_EQ(m.fields, c.expected);
  }
}

TEST(TrunkBuilders, StatusAndEmailTable) {
  struct Case {
    const char* name;
    str message;
    int32_t kind;
    soap_field_list expected;
  } cases[] = {
      {"status with addresses in set order",
       build_trunk_status(str("12"), str("200 OK"), str("1800 s"), str("m"),
                          {str("9.9.9.9"), str("10.0.0.1"), str("1.1.1.1")}),
       kind_trunk_status,
       {{tag_trunk, "12"}, {tag_packet, "200 OK"}, {tag_detail, "1800 s"}, {tag_comment, "m"},
        {tag_address, "1.1.1.1"}, {tag_address, "10.0.0.1"}, {tag_address, "9.9.9.9"}}},
      {"status with nothing but the trunk", build_trunk_status(str("12"), str(), str(), str(), {}),
       kind_trunk_status, {{tag_trunk, "12"}}},
      {"e-mail with everything",
       build_admin_email(3, str("email_rtp_timeout"), str("RTP timeout"), str("body"), str("att")),
       kind_admin_email,
       {{tag_record_type, "email_rtp_timeout"}, {tag_domain_id, "3"}, {tag_subject, "RTP timeout"}, {tag_body, "body"},
        {tag_attachment, "att"}}},
      {"e-mail without body and attachment",
       build_admin_email(0, str("email_cpu_limit"), str("CPU Limit"), str(), str()),
       kind_admin_email,
       {{tag_record_type, "email_cpu_limit"}, {tag_domain_id, "0"}, {tag_subject, "CPU Limit"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    soap_fields m = read_soap(c.message);
    EXPECT_EQ(m.kind, c.kind);
    EXPECT_EQ(m.fields, c.expected);
  }
}

int run(const std::string& dir, const std::string& command) {
  return std::system(("cd '" + dir + "' && " + command + " >/dev/null 2>&1").c_str());
}

// openssl reads the stored text back as the very certificate that was
// refused.
TEST(TrunkBuilders, RejectedCertificateIsPemThatOpensslReads) {
  temp_dir dir("rejected_cert_");
  ASSERT_EQ(run(dir.path(),
                "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout k.pem"
                " -subj /CN=peer.example.net -days 2 -outform DER -out c.der"),
            0);
  const std::string der = file_text(dir.path() + "/c.der");
  ASSERT_GT(der.size(), 100u);
  soap_fields m = read_soap(build_rejected_certificate(str("CN=peer.example.net"), str("sip"), from_std(der)));
  EXPECT_EQ(m.kind, kind_rejected_certificate);
  ASSERT_EQ(m.fields.size(), 3u);
  EXPECT_EQ(m.fields[0], (std::pair<int32_t, std::string>{tag_subject, "CN=peer.example.net"}));
  EXPECT_EQ(m.fields[1], (std::pair<int32_t, std::string>{tag_record_type, "sip"}));
  const std::string pem = m.fields[2].second;
  ASSERT_EQ(m.fields[2].first, tag_certificate);
  EXPECT_EQ(pem.rfind("-----BEGIN CERTIFICATE-----\r\n", 0), 0u);
  for (const std::string& line : lines_of(pem)) {
    std::string l = line;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    EXPECT_LE(l.size(), 64u);
  }
  ASSERT_TRUE(write_file_text(dir.path() + "/c.pem", pem));
  ASSERT_EQ(run(dir.path(), "openssl x509 -in c.pem -outform DER -out back.der"), 0);
  EXPECT_EQ(file_text(dir.path() + "/back.der"), der);
}

}  // namespace

namespace {

// The line value is the secret of the trunk's row: the set-up message
// brings it, and the registration cycle keeps it.
TEST_F(server_trunks, LineComesWithTheSetup) {
  setup({{tag_name, "6"}, {tag_account, "a"}, {tag_line, "9f8e7d6c"}});
  trunk& t = trunk_table.at(str("6"));
  EXPECT_EQ(to_std(t.line), "9f8e7d6c");
  EXPECT_FALSE(t.call_id.empty());
  EXPECT_EQ(to_std(trunk_lines.at(str("9f8e7d6c"))), "6");
  setup({{tag_name, "6"}, {tag_account, "a"}});
  EXPECT_EQ(to_std(t.line), "9f8e7d6c");
  setup({{tag_name, "6"}, {tag_account, "a"}, {tag_line, "0a1b2c3d"}});
  EXPECT_EQ(trunk_lines.count(str("9f8e7d6c")), 0u);
  EXPECT_EQ(to_std(trunk_lines.at(str("0a1b2c3d"))), "6");
}

}  // namespace
