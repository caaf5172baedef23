// The tunnel client started from tunnel_server: host and port taken apart
// (brackets, missing and bad ports), nothing for an empty value or host,
// and the old tunnel stopped when the value changes or is cleared, also
// when the change comes through the settings writer.
#include "pbx/sip_transmit/tunnel_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "db/settings/registry.h"
#include "integrations/tunnel_client_standin.h"
#include "tests/support/down_messages.h"
#include "tests/support/log_capture.h"

namespace {

std::vector<std::string>& actions() {
  static std::vector<std::string> v;
  return v;
}

std::string text(const str& v) { return std::string(v.data(), static_cast<size_t>(v.length())); }

class TunnelSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_value = read_registry_unchecked(reg_tunnel_server);
    saved_hook = restart_tunnel_client;
    // Whatever an earlier test left running is stopped first.
    set_registry_value(reg_tunnel_server, str());
    setup_tunnel();
    actions().clear();
    tunnel_client_observer = [](const char* action, const str& host, int32_t port) {
      actions().push_back(std::string(action) + " " + text(host) + " " + std::to_string(port));
    };
  }
  void TearDown() override {
    set_registry_value(reg_tunnel_server, str());
    setup_tunnel();
    tunnel_client_observer = nullptr;
    restart_tunnel_client = saved_hook;
    set_registry_value(reg_tunnel_server, saved_value);
    take_down_messages();
  }
  static void start_with(const char* value) {
    set_registry_value(reg_tunnel_server, str(value));
    setup_tunnel();
  }
  str saved_value;
  void (*saved_hook)() = nullptr;
};

TEST_F(TunnelSetup, HostAndPortOfTheSetting) {
  struct Case {
    const char* value;
    const char* host;  // empty: no tunnel
    int32_t port;
  } cases[] = {
      {"192.0.2.7:8443", "192.0.2.7", 8443},
      {"192.0.2.7", "192.0.2.7", 80},
      {" tunnel.example.test : 4000\r\n", "tunnel.example.test", 4000},
      {"[2001:db8::7]:9000", "2001:db8::7", 9000},
      {"[2001:db8::7]", "2001:db8::7", 80},
      {"192.0.2.7:0", "192.0.2.7", 80},
      {"192.0.2.7:-5", "192.0.2.7", 80},
      {"192.0.2.7:65536", "192.0.2.7", 80},
      {"192.0.2.7:65535", "192.0.2.7", 65535},
      {"192.0.2.7:4294967377", "192.0.2.7", 80},
      {"192.0.2.7:80x", "192.0.2.7", 80},
      {":8443", "", 0},
      {"", "", 0},
      {" \t", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const tunnel_target t = parse_tunnel_server(str(c.value));
    EXPECT_EQ(text(t.host), c.host);
    if (*c.host) EXPECT_EQ(t.port, c.port);
    actions().clear();
    log_capture log{9};
    start_with(c.value);
    if (*c.host)
      EXPECT_EQ(actions(), std::vector<std::string>{"start " + std::string(c.host) + " " + std::to_string(c.port)});
    else
      EXPECT_TRUE(actions().empty());
    // An empty value starts nothing and says nothing.
    if (!*c.value) EXPECT_EQ(log.count(), 0u);
    start_with("");
  }
}

TEST_F(TunnelSetup, AChangedOrClearedSettingStopsTheOldTunnel) {
  start_with("192.0.2.7:8443");
  start_with("192.0.2.7:8443");  // a refresh of the same tunnel
  start_with("192.0.2.8:8443");
  start_with("192.0.2.8");
  start_with("");
  start_with("");
  EXPECT_EQ(actions(), (std::vector<std::string>{"start 192.0.2.7 8443", "start 192.0.2.7 8443",
                                                 "stop 192.0.2.7 8443", "start 192.0.2.8 8443",
                                                 "stop 192.0.2.8 8443", "start 192.0.2.8 80",
                                                 "stop 192.0.2.8 80"}));
}

TEST_F(TunnelSetup, TheSettingsWriterRestartsTheTunnel) {
  restart_tunnel_client = setup_tunnel;
  ctrl_write_registry(reg_tunnel_server, str("192.0.2.7:8443"), false);
  ctrl_write_registry(reg_tunnel_server, str("192.0.2.7:8443"), false);  // unchanged: nothing
  ctrl_write_registry(reg_tunnel_server, str(), false);
  EXPECT_EQ(actions(), (std::vector<std::string>{"start 192.0.2.7 8443", "stop 192.0.2.7 8443"}));
}

}  // namespace
