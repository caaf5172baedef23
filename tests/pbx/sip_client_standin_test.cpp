#include "pbx/sip_client_standin.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/log.h"
#include "foundation/mutex.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

namespace {

// An outgoing connection to a listener of the test on loopback, with the SIP
// category logged at every level.
class sip_client_send : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(listener.listen(0, loopback));
    client.remote = ip_endpoint(loopback, listener_port(listener));
    remote_text = to_std(client.remote.to_string());
    mutex_guard g(log_mutex, "sip_client_send");
    saved_sip_level = system_log.level[log_cat_sip];
    system_log.level[log_cat_sip] = 9;
  }
  void TearDown() override {
    mutex_guard g(log_mutex, "sip_client_send");
    system_log.level[log_cat_sip] = saved_sip_level;
  }

  int count(const std::string& text) const {
    int n = 0;
    for (const std::string& line : log.texts()) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

  const str loopback{"\x7f\x00\x00\x01", 4};
  log_capture log;
  tcp_listener listener;
  sip_client client;
  std::string remote_text;
  uint32_t saved_sip_level = 0;
};

TEST_F(sip_client_send, TcpConnectionIsConnectedOnItsFirstWritableEventOnly) {
  send_sip_tcp(client);
  EXPECT_TRUE(client.socket.is_open());
  EXPECT_TRUE(client.connected);
  EXPECT_FALSE(client.closed);
  EXPECT_EQ(count("Check connected to TCP:" + remote_text), 1);
  EXPECT_EQ(count("Connected to TCP:" + remote_text), 1);

  send_sip_tcp(client);  // a later writable event only writes out
  EXPECT_TRUE(client.connected);
  EXPECT_EQ(count("Connected to TCP:" + remote_text), 1);
}

TEST_F(sip_client_send, TlsConnectionIsClosedInsteadOfLookingConnected) {
  client.tls = true;
  send_sip_tcp(client);
  EXPECT_FALSE(client.connected);
  EXPECT_TRUE(client.closed);
  EXPECT_FALSE(client.wants_write()) << "the poll loop removes it";
  EXPECT_EQ(count("Cannot start TLS to " + remote_text + ": no TLS client for SIP connections"), 1);
  EXPECT_EQ(count("Connected to TLS:"), 0);
}

}  // namespace
