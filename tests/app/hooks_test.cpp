#include "app/hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/restart.h"
#include "bus/post_media.h"
#include "bus/post_configuration.h"
#include "bus/soap_dispatch.h"
#include "bus/soap_queues.h"
#include "bus/soap_tags.h"
#include "crypto/tls_params.h"
#include "db/accounts/domain_log_levels.h"
#include "db/data/config_backup.h"
#include "db/row_file.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "db/standby.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/net_info.h"
#include "foundation/run_mutexes.h"
#include "pbx/cobj_timeouts.h"
#include "scripting/acme_delete_standin.h"
#include "server/core/kadmel_dispatch.h"
#include "server/core/server_settings.h"
#include "server/listeners.h"
#include "server/trunks/find_trunk.h"
#include "pbx/sip_transmit/transmit_log.h"
#include "server/blacklist.h"
#include "mail/notification_standin.h"
#include "server/sip/sip_packet_log.h"
#include "system/failover_standin.h"
#include "tests/support/deletion_records.h"
#include "tests/support/test_util.h"

namespace {

// The installed hooks answer from the settings store, the failover state,
// the call objects and the certificate script of the program. Settings are
// stored without their side effects and put back afterwards.
class InstalledHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    install_hooks();
    for (int index : touched) saved.emplace_back(index, read_registry_unchecked(index));
    saved_mask = ctrl_read_cell_key_mask();
  }
  void TearDown() override {
    ctrl_write_cell_key_mask(saved_mask);
    for (const auto& [index, value] : saved) set_registry_value(index, value);
    set_failover_state(false, true);
    clear_cobj_timeouts();
  }
  static constexpr int touched[] = {reg_log_keep, reg_ip_routing_list, reg_tls_session_duration,
                                    reg_ignore_wrong_domain, reg_ignore_wrong_domain_sip_ldap,
                                    reg_sys_adr, reg_random, reg_write_cobjs_to_fs};
  std::vector<std::pair<int, str>> saved;
  str saved_mask;
};

TEST_F(InstalledHooks, SettingsAreReadFromTheStore) {
  set_registry_value(reg_log_keep, str("7"));
  EXPECT_EQ(read_log_keep_days(), 7);
  set_registry_value(reg_ip_routing_list, str("private public"));
  EXPECT_EQ(to_std(read_ip_routing_list()), "private public");
  set_registry_value(reg_tls_session_duration, str("600"));
  EXPECT_EQ(read_tls_session_duration(), 600);
}

// The table engine and the catalogue read these settings only through
// their hooks: one left at its default would encrypt cells under a key the
// next process cannot rebuild, or never store the call objects.
TEST_F(InstalledHooks, CellKeyAndStoredTablesFollowTheSettings) {
  set_registry_value(reg_random, str("AAECAwQFBgcICQoLDA0ODw=="));
  ctrl_write_cell_key_mask(str("ff00ff00ff00ff00ff00ff00ff00ff00"));
  EXPECT_EQ(to_std(read_cell_key_random()), "AAECAwQFBgcICQoLDA0ODw==");
  EXPECT_EQ(to_std(read_cell_key_mask()), "ff00ff00ff00ff00ff00ff00ff00ff00");
  // random 00 01 .. 0f under the mask: every other byte inverted.
  EXPECT_EQ(to_std(cell_encryption_key()),
            std::string("\xff\x01\xfd\x03\xfb\x05\xf9\x07\xf7\x09\xf5\x0b\xf3\x0d\xf1\x0f", 16));
  set_registry_value(reg_write_cobjs_to_fs, str("true"));
  EXPECT_EQ(to_std(read_persist_setting(reg_write_cobjs_to_fs)), "true");
  set_registry_value(reg_write_cobjs_to_fs, str("false"));
  EXPECT_EQ(to_std(read_persist_setting(reg_write_cobjs_to_fs)), "false");
}

TEST_F(InstalledHooks, TlsServerNamesFollowTheSettingsAndTheDomains) {
  const struct {
    const char* ignore;
    const char* ignore_sip_ldap;
    bool sip_or_ldap;
    bool expected;
  } rows[] = {
      {"true", "false", false, true},  {"false", "false", false, false},
      {"false", "true", false, false}, {"false", "true", true, true},
      {"TRUE", "true", false, false},  {"false", "yes", true, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.ignore) + " " + r.ignore_sip_ldap + " " +
                 (r.sip_or_ldap ? "sip" : "http"));
    set_registry_value(reg_ignore_wrong_domain, str(r.ignore));
    set_registry_value(reg_ignore_wrong_domain_sip_ldap, str(r.ignore_sip_ldap));
    EXPECT_EQ(tls_ignores_unknown_names(r.sip_or_ldap), r.expected);
  }
  set_registry_value(reg_sys_adr, str("sys.example.test"));
  EXPECT_TRUE(tls_serves_name(str("sys.example.test")));
  EXPECT_FALSE(tls_serves_name(str("other.example.test")));
}

TEST_F(InstalledHooks, StandbyIdsAndCallTimeouts) {
  const struct {
    bool enabled;
    bool inactive;
    bool passive;
  } rows[] = {{false, true, false}, {true, true, true}, {true, false, false}, {false, false, false}};
  for (const auto& r : rows) {
    set_failover_state(r.enabled, r.inactive);
    EXPECT_EQ(is_passive_standby(), r.passive) << r.enabled << r.inactive;
  }
  const str a = new_object_id();
  const str b = new_object_id();
  EXPECT_EQ(a.length(), 12);
  EXPECT_EQ(b.length(), 12);
  EXPECT_NE(a, b);
  cobj_set_timeout(1, 60000, str("next_stage"), str(), true);
  clear_call_timeouts();
  EXPECT_TRUE(cobj_timeouts.empty());
}

TEST_F(InstalledHooks, CertificateDropsReachTheScript) {
  deletion_recorder recorder;
  drop_certificates({str("old.example.test")});
  EXPECT_EQ(deletion_recorder::dropped_names(), std::vector<str>{str("old.example.test")});
  // A posted file deletion still reaches its observer with the report hook in place.
  post_delete_file(3, str("recordings/x.wav"), false);
  ASSERT_EQ(deletion_recorder::files().size(), 1u);
  EXPECT_EQ(deletion_recorder::files()[0].domain, 3);
  EXPECT_EQ(to_std(deletion_recorder::files()[0].file), "recordings/x.wav");
}

// The control half reaches the program and the server half only through
// these pointers: one left unset at start-up would silently skip the restart
// after a restore or leave the packet logging on old domain settings.
TEST(InstalledControlHooks, ReachTheProgramAndTheServerHalf) {
  restart_after_restore = nullptr;
  forget_domain_sip_log_hook = nullptr;
  ctrl_watchlist_setting = nullptr;
  install_hooks();
  EXPECT_EQ(restart_after_restore, &system_restart);
  EXPECT_EQ(forget_domain_sip_log_hook, &forget_domain_sip_log_settings);
  // The control side's watch list reads the control side's own setting.
  ASSERT_NE(ctrl_watchlist_setting, nullptr);
  set_registry_value(reg_log_sip_watchlist, str("192.0.2.44"));
  EXPECT_TRUE(sip_watchlist_match(parse_ip_adr(str("192.0.2.44"))));
  set_registry_value(reg_log_sip_watchlist, str());
  EXPECT_FALSE(sip_watchlist_match(parse_ip_adr(str("192.0.2.44"))));
  restart_after_restore = nullptr;
  forget_domain_sip_log_hook = nullptr;
}

// The trunk look-up of the server half compares a carrier's numbers in
// global form only through the number formats of the control half.
TEST(InstalledServerHooks, TrunkNumbersComeIntoGlobalForm) {
  trunk_global_number_hook = nullptr;
  install_hooks();
  ASSERT_NE(trunk_global_number_hook, nullptr);
  EXPECT_EQ(trunk_global_number_hook(str("555-1234"), str("nanpa"), str("1"), str("212")), str("+12125551234"));
  EXPECT_EQ(trunk_global_number_hook(str("030 123456"), str("row"), str("49"), str("")), str("+4930123456"));
  EXPECT_EQ(trunk_global_number_hook(str("*72"), str("row"), str("49"), str("")), str("*72"));
  trunk_global_number_hook = nullptr;
}

// The queues hand each side's messages to that side's dispatcher, and the
// server's table holds the handlers of the configuration kinds: a setting
// posted down reaches the server's copy through the drain.
TEST_F(InstalledHooks, DrainsReachTheDispatchersAndTheirTables) {
  EXPECT_EQ(down_dispatcher, &kadmel_dispatch);
  EXPECT_EQ(up_dispatcher, &process_soap);
  for (int32_t kind : {soap_kind_setting, soap_kind_replicate_domains, soap_kind_sip_filter,
                       soap_kind_set_listener, soap_kind_update_socket})
    EXPECT_NE(down_handlers[kind], nullptr) << kind;
  kadmel_post(build_setting(str("sys_name"), str("through the queue")));
  srv_run_mutex.lock("InstalledHooks", 1);
  kadmel_soap();
  EXPECT_EQ(to_std(srv_read_registry(reg_sys_name)), "through the queue");
  srv_run_mutex.unlock("InstalledHooks", 2);
}

// The listeners open their sockets on the control side at start, before the
// server side has its settings copy: they read the control side's store.
TEST_F(InstalledHooks, ListenersReadTheirPortsFromTheControlSidesStore) {
  udp_socket probe;
  ASSERT_TRUE(probe.open(0, str::str_repeat(0, 4), false));
  const int port = probe.local_port();
  probe.close();
  const str saved_port = read_registry_unchecked(reg_ip_sip_udp_port);
  set_registry_value(reg_ip_sip_udp_port, str::format("127.0.0.1:%d", fmt_int(port)));
  open_sip_udp_sockets();
  ASSERT_EQ(sip_udp_sockets.size(), 1u);
  EXPECT_EQ(sip_udp_sockets.begin()->second.local_port(), port);
  close_udp_sockets();
  set_registry_value(reg_ip_sip_udp_port, saved_port);
}

// A blacklisting reaches the administrator as a system notification of the
// type email_blacklist_ip, for the whole system.
TEST_F(InstalledHooks, BlacklistingNotifiesTheAdministrator) {
  static std::vector<system_notification> sent;
  sent.clear();
  system_notification_observer = [](const system_notification& n) { sent.push_back(n); };
  blacklist_notification(str("Address 192.0.2.7 has been blacklisted"), str("body"), str("extra"));
  system_notification_observer = nullptr;
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].domain, 0);
  EXPECT_EQ(sent[0].setting, reg_email_blacklist_ip);
  EXPECT_EQ(sent[0].subject, str("Address 192.0.2.7 has been blacklisted"));
  EXPECT_EQ(sent[0].text, str("body"));
  EXPECT_EQ(sent[0].extra, str("extra"));
}

}  // namespace
