#include "pbx/sip_client_standin.h"
#include "pbx/sip_transmit/sip_sending.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include "bus/sip_packet_fields.h"
#include "bus/soap_message.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "foundation/mutex.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

namespace {

// An outgoing connection to a listener of the test on loopback, with the SIP
// category logged at every level.
class SipClient : public ::testing::Test {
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

TEST_F(SipClient, TcpConnectionIsConnectedOnItsFirstWritableEventOnly) {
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

// The accepted end of the client's connection, and what arrived on it.
std::string read_accepted(tcp_socket& accepted, tcp_listener& listener) {
  for (int i = 0; i < 200 && !accepted.is_open(); ++i) {
    accepted = tcp_socket::accept(listener);
    if (!accepted.is_open()) usleep(5000);
  }
  std::string out;
  for (int i = 0; i < 50; ++i) {
    str data = accepted.receive();
    out.append(data.data(), static_cast<size_t>(data.length()));
    if (data.empty() && !out.empty()) break;
    usleep(5000);
  }
  return out;
}

str fields(const char* start, const char* via) {
  return soap_tlv(tag_start_line, str(start)) + soap_tlv(tag_filled_header, str(via)) +
         soap_tlv(tag_length_name, str("Content-Length")) + soap_tlv(tag_cseq_method, str("REGISTER"));
}

TEST_F(SipClient, PacketsQueuedWhileConnectingLeaveInOrderOnTheFirstWritableEvent) {
  ctrl_run_mutex.lock("sip_client_send", 1);
  sip_client_send(client, 0, 65536, fields("REGISTER sip:a SIP/2.0\r\n", "Via: SIP/2.0/TCP {x-pre-adr}:{x-pre-port}\r\n"), str());
  sip_client_send(client, 0, 65536, fields("OPTIONS sip:a SIP/2.0\r\n", "Via: x{x-pre-alias}\r\n"), str());
  EXPECT_EQ(client.pending.size(), 2u);
  send_sip_tcp(client);
  ctrl_run_mutex.unlock("sip_client_send", 2);
  EXPECT_TRUE(client.pending.empty());
  EXPECT_EQ(count("Check connected to TCP:" + remote_text), 1);
  tcp_socket accepted;
  std::string wire = read_accepted(accepted, listener);
  const std::string local = to_std(client.socket.local_endpoint().to_string());
  EXPECT_EQ(wire, "REGISTER sip:a SIP/2.0\r\nVia: SIP/2.0/TCP " + local +
                      "\r\nContent-Length: 0\r\n\r\nOPTIONS sip:a SIP/2.0\r\nVia: x\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(SipClient, TlsConnectionStartsItsHandshakeOnTheFirstWritableEvent) {
  ctrl_run_mutex.lock("sip_client_send", 1);
  client.tls = true;
  client.server_name = str("sip.example.com");
  sip_client_send(client, 0, 65536, fields("REGISTER sip:a SIP/2.0\r\n", "Via: x{x-pre-alias}\r\n"), str());
  send_sip_tcp(client);
  ctrl_run_mutex.unlock("sip_client_send", 2);
  EXPECT_TRUE(client.connected);
  EXPECT_EQ(count("Connected to TLS:" + remote_text), 1);
  tcp_socket accepted;
  std::string wire = read_accepted(accepted, listener);
  ASSERT_GE(wire.size(), 6u);
  EXPECT_EQ(wire[0], 0x16) << "a handshake record";
  EXPECT_EQ(wire[5], 0x01) << "the Client Hello";
  EXPECT_NE(wire.find("sip.example.com"), std::string::npos) << "the server name";
  EXPECT_EQ(wire.find("REGISTER"), std::string::npos) << "no clear text before the handshake";
}

}  // namespace
