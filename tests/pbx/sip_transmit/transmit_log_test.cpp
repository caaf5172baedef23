// The log of transmitted SIP packets: which system-log setting governs a
// packet, the watch list, a domain's own filter (built from its log_level
// cell, kept, rebuilt after its settings change), the capture copy of call
// packets, and keep-alives that leave no trace.
#include "pbx/sip_transmit/transmit_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/post_recording.h"
#include "bus/setting_numbers.h"
#include "db/settings/registry.h"
#include "server/sip/sip_packet_log.h"
#include "tests/pbx/soap/control_tables.h"
#include "tests/support/down_messages.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

namespace {

const int settings[] = {reg_log_sip_register, reg_log_sip_subnot, reg_log_sip_dialog, reg_log_sip_other,
                        reg_log_sip_watchlist};

class TransmitLog : public control_tables {
 protected:
  void SetUp() override {
    control_tables::SetUp();
    for (int i : settings) saved.push_back(ctrl_read_registry(i));
    for (int i : settings) set_registry_value(i, str(i == reg_log_sip_watchlist ? "" : "false"));
    domain_sip_log_filters.clear();
    take_down_messages();
    saved_watchlist_hook = ctrl_watchlist_setting;
    ctrl_watchlist_setting = [] { return ctrl_read_registry(reg_log_sip_watchlist); };
  }
  void TearDown() override {
    int k = 0;
    for (int i : settings) set_registry_value(i, saved[k++]);
    domain_sip_log_filters.clear();
    take_down_messages();
    ctrl_watchlist_setting = saved_watchlist_hook;
    control_tables::TearDown();
  }
  // Sends one packet to 192.0.2.x:5062 and tells whether the system log
  // and the domain log took it.
  std::pair<bool, bool> send(int32_t domain, int32_t port, const char* method, const char* to = "192.0.2.9") {
    log.reset();
    {
      mutex_guard g(log_mutex, "TransmitLog");
      if (domain > 0) domain_log_buffer(domain).entries.clear();
    }
    const ip_endpoint remote(address_of(to), 5062);
    log_sip_packet(domain, port, from_std(std::string(method) + " sip:x SIP/2.0\r\n\r\n"), str(method), str("Tx"),
                   ip_endpoint(address_of("192.0.2.2"), 5060), remote);
    const std::string line = "SIP Tx " + to_std(remote.to_string()) + ":";
    bool system = false;
    for (const std::string& t : log.texts()) system |= t == line;
    bool in_domain = false;
    if (domain > 0) {
      mutex_guard g(log_mutex, "TransmitLog");
      for (const log_entry& e : domain_log_buffer(domain).entries)
        in_domain |= to_std(e.text) == line;
    }
    return {system, in_domain};
  }
  std::vector<str> saved;
  str (*saved_watchlist_hook)() = nullptr;
  log_capture log;
};

TEST_F(TransmitLog, SystemLogSettingByMethodAndLeg) {
  struct row {
    int setting;
    const char* method;
    int32_t port;
    bool logged;
  } rows[] = {
      {reg_log_sip_register, "REGISTER", 12, true},  {reg_log_sip_dialog, "REGISTER", 12, false},
      {reg_log_sip_dialog, "INVITE", 12, true},      {reg_log_sip_dialog, "INVITE", 65536, false},
      {reg_log_sip_other, "INVITE", 65536, true},    {reg_log_sip_other, "CANCEL", -1, true},
      {reg_log_sip_subnot, "NOTIFY", 65536, true},   {reg_log_sip_subnot, "NOTIFY", 3, false},
      {reg_log_sip_other, "OPTIONS", 1024, true},    {reg_log_sip_dialog, "OPTIONS", 1023, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.method) + " " + std::to_string(r.port));
    set_registry_value(r.setting, str("true"));
    EXPECT_EQ(send(0, r.port, r.method).first, r.logged);
    set_registry_value(r.setting, str("false"));
    EXPECT_FALSE(send(0, r.port, r.method).first);
  }
}

TEST_F(TransmitLog, WatchListLogsItsPeersWhateverTheKind) {
  set_registry_value(reg_log_sip_watchlist, str("192.0.2.9 [2001:db8::1]"));
  EXPECT_TRUE(send(0, 65536, "OPTIONS").first);
  EXPECT_FALSE(send(0, 65536, "OPTIONS", "192.0.2.8").first);
}

TEST_F(TransmitLog, DomainFilterFromItsCellKeptUntilForgotten) {
  const int32_t d = add_row(domains, {{"name", "a.example"}, {"log_level", "regs=true watchlist=192.0.2.5+2001%3Adb8%3A%3A1"}});
  set_domain_log_length(d, 100);
  EXPECT_EQ(send(d, 65536, "REGISTER", "192.0.2.8"), std::make_pair(false, true));
  EXPECT_EQ(send(d, 65536, "OPTIONS", "192.0.2.8"), std::make_pair(false, false));
  EXPECT_EQ(send(d, 65536, "OPTIONS", "192.0.2.5"), std::make_pair(false, true));
  EXPECT_EQ(send(d, 65536, "OPTIONS", "2001:db8::1").second, true);
  domains.set(d, str("log_level"), str("regs=true regs=no"), false, false);
  EXPECT_TRUE(send(d, 65536, "REGISTER", "192.0.2.8").second) << "kept until the settings are applied";
  forget_domain_sip_log_settings(d);
  EXPECT_FALSE(send(d, 65536, "REGISTER", "192.0.2.8").second);
}

TEST_F(TransmitLog, DomainFilterCountsInviteOutsideALegAsDialog) {
  const int32_t d = add_row(domains, {{"name", "b.example"}, {"log_level", "dialog=true"}});
  set_domain_log_length(d, 100);
  EXPECT_EQ(send(d, 65536, "INVITE"), std::make_pair(false, true));
  EXPECT_EQ(send(d, 12, "BYE"), std::make_pair(false, true));
  EXPECT_EQ(send(d, 65536, "BYE"), std::make_pair(false, false));
}

TEST_F(TransmitLog, CallPacketsAreCapturedKeepAlivesLeaveNoTrace) {
  set_registry_value(reg_log_sip_dialog, str("true"));
  log.reset();
  log_sip_packet(0, 12, str("\r\n\r\n"), str(), str("Tx"), ip_endpoint(), ip_endpoint());
  EXPECT_TRUE(log.texts().empty());
  EXPECT_TRUE(take_down_messages().empty());
  EXPECT_TRUE(send(0, 12, "BYE").first);
  std::vector<str> down = take_down_messages();
  ASSERT_EQ(down.size(), 1u);
  EXPECT_NE(soap_text(down[0]).find("BYE sip:x"), std::string::npos);
  send(0, 65536, "BYE");
  EXPECT_TRUE(take_down_messages().empty());
}

TEST_F(TransmitLog, IncomingInviteGoesToTheDomainLogByItsFilter) {
  const int32_t d = add_row(domains, {{"name", "c.example"}, {"log_level", "dialog=true"}});
  set_domain_log_length(d, 100);
  log_incoming_invite(d, 3, ip_endpoint(address_of("192.0.2.7"), 5060), str("INVITE sip:x SIP/2.0\r\n\r\n"));
  mutex_guard g(log_mutex, "TransmitLog");
  ASSERT_EQ(domain_log_buffer(d).entries.size(), 1u);
  EXPECT_EQ(to_std(domain_log_buffer(d).entries[0].text), "SIP Rx 192.0.2.7:5060:");
}

}  // namespace
