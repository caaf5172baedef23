#include "app/control_start.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/thread_levels.h"
#include "db/settings/registry.h"
#include "foundation/file_util.h"
#include "foundation/run_mutexes.h"
#include "foundation/udp_socket.h"
#include "integrations/ntp_standin.h"
#include "provisioning/dhcp_standin.h"
#include "start_test_util.h"

namespace {

TEST(StartReason, RebootFileContents) {
  struct row {
    const char* content;
    const char* reason;
    const char* location;
  };
  const row rows[] = {
      {"", "unknown", ""},
      {"{\"reason\":\"exit\"}", "exit", ""},
      {"{\"reason\":\"update\",\"other\":1}", "update", ""},
      {"{\"reason\":\"crash\",\"location\":\"TCP loop\"}", "crash", "TCP loop"},
      {"{\"location\":\"TCP loop\"}", "", "TCP loop"},
      {"{\"reason\":5,\"location\":[1]}", "", ""},
      {"not json at all", "", ""},
      {"[\"reason\",\"exit\"]", "", ""},
      {"{\"reason\":\"ex", nullptr, ""},  // cut short: whatever the reader kept
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.content);
    str reason("stale"), location("stale");
    read_start_reason(str(r.content), reason, location);
    if (r.reason) {
      EXPECT_EQ(to_std(reason), r.reason);
    }
    EXPECT_EQ(to_std(location), r.location);
  }
}

TEST(StartReason, NotificationText) {
  std::string prefix = "PBX system has been started with version ";
  std::string plain = to_std(start_notification_text(str("10.0.0.1 10.0.0.2"), str("exit"), str()));
  EXPECT_EQ(plain.substr(0, prefix.size()), prefix);
  EXPECT_NE(plain.find(" on 10.0.0.1 10.0.0.2 and reason exit."), std::string::npos);
  EXPECT_EQ(plain.substr(plain.size() - 12), "reason exit.");
  std::string crash =
      to_std(start_notification_text(str("10.0.0.1"), str("crash"), str("TCP loop")));
  const std::string tail = "and reason crash.\nLocation: TCP loop";
  EXPECT_EQ(crash.substr(crash.size() - tail.size()), tail);
  std::string empty = to_std(start_notification_text(str("10.0.0.1"), str(), str("x")));
  EXPECT_NE(empty.find("and reason .\nLocation: x"), std::string::npos);
}

TEST(StartReason, HostAddressesOnceEachInByteOrder) {
  std::map<str, str> interfaces = {{str("eth0"), str("10.0.0.9")},
                                   {str("eth1"), str("10.0.0.10")},
                                   {str("eth2"), str("10.0.0.9")},
                                   {str("lo"), str("127.0.0.1")}};
  EXPECT_EQ(to_std(host_address_list(interfaces)), "10.0.0.10 10.0.0.9 127.0.0.1");
  EXPECT_EQ(to_std(host_address_list({})), "");
}

TEST(ControlStart, DhcpSocketFollowsItsSetting) {
  ctrl_write_registry(reg_ip_dhcp_monitor, str("0"), false);
  open_dhcp_socket();
  EXPECT_FALSE(dhcp_socket.is_open());
  // A port that is free right now.
  udp_socket probe;
  ASSERT_TRUE(probe.open(0, str(), false));
  int port = probe.local_port();
  probe.close();
  ctrl_write_registry(reg_ip_dhcp_monitor, str::str_int(port), false);
  open_dhcp_socket();
  EXPECT_TRUE(dhcp_socket.is_open());
  EXPECT_EQ(dhcp_socket.local_port(), port);
  dhcp_socket.close();
  ctrl_write_registry(reg_ip_dhcp_monitor, str(), false);
}

bool record_thread(void* (*)(void*)) { return true; }

// The whole start of the control thread, with the threads' creation
// recorded instead of done.
TEST(ControlStart, ReadsAndDeletesRebootFileAndClearsScheduledStop) {
  temp_cwd dir;
  create_thread = record_thread;
  ASSERT_TRUE(write_file(str("{\"reason\":\"exit\"}"), str("reboot.txt")));
  ctrl_write_registry(reg_reboot_event, str("next"), false);
  ctrl_write_registry(reg_ip_ntp_port, str(), false);
  control_start();
  ctrl_run_mutex.unlock("ControlStart", 2);
  EXPECT_FALSE(single_threaded);
  EXPECT_EQ(to_std(start_reason), "exit");
  EXPECT_EQ(to_std(start_location), "");
  EXPECT_FALSE(file_has_content(str("reboot.txt")));
  EXPECT_EQ(access("reboot.txt", F_OK), -1);
  EXPECT_EQ(to_std(ctrl_read_registry(reg_reboot_event)), "");
  EXPECT_FALSE(ntp_socket_v4.is_open());  // ip_ntp_port is empty
  EXPECT_FALSE(ntp_socket_v6.is_open());
}

}  // namespace
