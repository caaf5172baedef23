// Logging of received SIP packets: which kind of traffic a packet is, when
// the system log takes it, the watch list in both copies, and the domain
// log's once-per-packet rule.
#include "server/sip/sip_packet_log.h"

#include <gtest/gtest.h>

#include <string>

#include "bus/setting_numbers.h"
#include "tests/server/server_standins.h"
#include "tests/support/log_capture.h"

namespace {

using namespace server_test;

sip_message received(const char* cseq_method, int32_t port, const char* source = "192.0.2.7") {
  sip_message m(t(std::string("OPTIONS sip:a@b SIP/2.0\r\nCall-ID: log\r\nCSeq: 1 ") + cseq_method + "\r\n\r\n"));
  m.port = port;
  m.source = endpoint(source, 5060);
  return m;
}

size_t rx_lines(const log_capture& log) {
  size_t n = 0;
  for (const log_entry& e : log.entries())
    if (e.category == log_cat_packets && s(e.text).rfind("SIP Rx ", 0) == 0) n++;
  return n;
}

class SipPacketLog : public server_fixture {};

TEST_F(SipPacketLog, TrafficKinds) {
  struct row {
    const char* method;
    int32_t port;
    sip_traffic_kind kind;
  };
  const row rows[] = {
      {"REGISTER", 5, sip_traffic_register},  {"INVITE", -1, sip_traffic_dialog},
      {"CANCEL", 1024, sip_traffic_dialog},   {"NOTIFY", 0, sip_traffic_dialog},
      {"NOTIFY", 1024, sip_traffic_subscribe}, {"SUBSCRIBE", -1, sip_traffic_subscribe},
      {"MESSAGE", 1023, sip_traffic_dialog},  {"MESSAGE", -1, sip_traffic_other},
      {"invite", -1, sip_traffic_other},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.method) + " " + std::to_string(r.port));
    EXPECT_EQ(sip_traffic_kind_of(str(r.method), r.port), r.kind);
  }
}

TEST_F(SipPacketLog, SystemLogFollowsKindSettingsAndWatchList) {
  log_capture log;
  for (int index : {reg_log_sip_register, reg_log_sip_subnot, reg_log_sip_other, reg_log_sip_dialog})
    settings[index] = str("false");
  log_sip_rx_system(received("REGISTER", -1));
  log_sip_rx_system(received("INVITE", -1));
  EXPECT_EQ(rx_lines(log), 0u);

  struct row {
    int setting;
    const char* value;
    const char* method;
    int32_t port;
    bool logged;
  };
  const row rows[] = {
      {reg_log_sip_register, "true", "REGISTER", 3, true}, {reg_log_sip_register, "", "REGISTER", -1, true},
      {reg_log_sip_register, "False", "REGISTER", -1, true}, {reg_log_sip_dialog, "yes", "REGISTER", 3, false},
      {reg_log_sip_dialog, "on", "NOTIFY", 3, true},       {reg_log_sip_subnot, "on", "NOTIFY", 3, false},
      {reg_log_sip_other, "x", "MESSAGE", -1, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.method) + " with " + r.value);
    for (int index : {reg_log_sip_register, reg_log_sip_subnot, reg_log_sip_other, reg_log_sip_dialog})
      settings[index] = str("false");
    settings[r.setting] = str(r.value);
    log.reset();
    log_sip_rx_system(received(r.method, r.port));
    EXPECT_EQ(rx_lines(log), r.logged ? 1u : 0u);
  }

  for (int index : {reg_log_sip_register, reg_log_sip_subnot, reg_log_sip_other, reg_log_sip_dialog})
    settings[index] = str("false");
  settings[reg_log_sip_watchlist] = str("host.example.com  2001:DB8:0:0:0:0:0:7  192.0.2.9");
  log.reset();
  log_sip_rx_system(received("MESSAGE", -1, "2001:db8::7"));
  ASSERT_EQ(rx_lines(log), 1u);
  EXPECT_EQ(s(log.entries()[0].text), "SIP Rx [2001:db8::7]:5060:");
  EXPECT_NE(s(log.entries()[0].extra).find("Call-ID: log"), std::string::npos);
  log_sip_rx_system(received("MESSAGE", -1, "192.0.2.10"));
  log_sip_rx_system(received("MESSAGE", -1, "0.0.0.0"));  // what a host name would parse to
  EXPECT_EQ(rx_lines(log), 1u);
}

TEST_F(SipPacketLog, WatchListCopiesKeepTheirOwnSettings) {
  const str watched = parse_ip_adr(str("192.0.2.9"));
  settings[reg_log_sip_watchlist] = str("[2001:db8::1] 192.0.2.9");
  EXPECT_TRUE(srv_sip_watchlist_match(watched));
  EXPECT_TRUE(srv_sip_watchlist_match(parse_ip_adr(str("2001:db8:0::1"))));
  EXPECT_FALSE(srv_sip_watchlist_match(str()));
  EXPECT_FALSE(sip_watchlist_match(watched));  // the control copy has no setting yet

  str (*saved)() = ctrl_watchlist_setting;
  ctrl_watchlist_setting = [] { return str("192.0.2.9 example.com [::1"); };
  EXPECT_TRUE(sip_watchlist_match(watched));
  EXPECT_FALSE(sip_watchlist_match(parse_ip_adr(str("0.0.0.0"))));
  settings[reg_log_sip_watchlist] = str();
  EXPECT_FALSE(srv_sip_watchlist_match(watched));  // a changed text is split again
  ctrl_watchlist_setting = saved;
}

TEST_F(SipPacketLog, DomainLogTakesAPacketOnce) {
  sip_message m = received("INVITE", -1);
  log_sip_rx(m, 0, -1);
  EXPECT_EQ(m.domain, 0);
  EXPECT_FALSE(m.rx_logged);

  sip_message made = received("INVITE", -1);
  made.no_rx_log = true;
  log_sip_rx(made, 3, -1);
  EXPECT_EQ(made.domain, 0);
  EXPECT_FALSE(made.rx_logged);

  // The first domain has no filter: the packet counts as logged all the same.
  srv_domain_sip_filters[7].dialog = true;
  log_sip_rx(m, 3, -1);
  EXPECT_EQ(m.domain, 3);
  EXPECT_TRUE(m.rx_logged);
  log_sip_rx(m, 7, -1);
  EXPECT_EQ(m.domain, 7);  // only the recorded domain moves

  sip_log_filter filter;
  filter.subnot = true;
  filter.watch.insert(parse_ip_adr(str("192.0.2.99")));
  EXPECT_TRUE(filter.matches(str("NOTIFY"), endpoint("192.0.2.7", 1), -1));
  EXPECT_FALSE(filter.matches(str("NOTIFY"), endpoint("192.0.2.7", 1), 4));  // a dialog's NOTIFY
  EXPECT_TRUE(filter.matches(str("INVITE"), endpoint("192.0.2.99", 1), 4));
  EXPECT_FALSE(filter.matches(str("REGISTER"), endpoint("192.0.2.7", 1), -1));
}

}  // namespace
