// The SIP UDP port end to end, against real peers on loopback: sipp sends
// an OPTIONS to a SIP UDP socket of the listeners and must get its 200
// through the whole road (intake, kind 38, the server's routing, kind 58,
// the transmission on the same socket); a STUN binding request on the same
// port is answered at once with the peer's own address.
#include <gtest/gtest.h>

#include <string>

#include "app/hooks.h"
#include "bus/setting_numbers.h"
#include "bus/soap_queues.h"
#include "pbx/sip_transmit/sip_intake.h"
#include "tests/app/control_test_util.h"
#include "tests/support/server_settings.h"
#include "tests/support/sipp_peer.h"

namespace {

using namespace control_test;

const char* const send_options = R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="send one OPTIONS">
  <send retrans="4000">
    <![CDATA[
OPTIONS sip:pbx@[remote_ip]:[remote_port] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:sipp@[local_ip]:[local_port]>;tag=[call_number]
To: <sip:pbx@[remote_ip]:[remote_port]>
Call-ID: [call_id]
CSeq: 1 OPTIONS
Max-Forwards: 70
Content-Length: 0

    ]]>
  </send>
  <recv response="200"/>
</scenario>
)";

class SipUdpPort : public ::testing::Test {
 protected:
  void SetUp() override {
    install_hooks();
    set_server_setting(reg_out_of_dialog_options, str("true"));
    ASSERT_TRUE(sip_udp_sockets[5].open(0, loopback4(), true));
    port = sip_udp_sockets[5].local_port();
  }
  void TearDown() override {
    sip_udp_sockets.erase(5);
    set_server_setting(reg_out_of_dialog_options, str("false"));
  }

  // One pass of the threads: the control thread reads the socket, the SIP
  // timer thread handles what went down, the callback thread what came up.
  void pass(int wait_ms) {
    udp_socket& s = sip_udp_sockets[5];
    pollfd p{s.fd(), POLLIN, 0};
    if (poll(&p, 1, wait_ms) == 1) {
      str data;
      ip_endpoint from;
      ctrl_run_mutex.lock("SipUdpPort", 1);
      while (s.receive(data, from))
        if (!data.empty()) sip_udp_receive(5, data, from, s.local_endpoint_for(from));
      ctrl_run_mutex.unlock("SipUdpPort", 2);
    }
    srv_run_mutex.lock("SipUdpPort", 3);
    kadmel_soap();
    srv_run_mutex.unlock("SipUdpPort", 4);
    ctrl_run_mutex.lock("SipUdpPort", 5);
    out_flush();
    tellmar_soap();
    ctrl_run_mutex.unlock("SipUdpPort", 6);
  }

  int port = 0;
};

TEST_F(SipUdpPort, SippOptionsIsAnswered) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  sipp_peer::sipp_run sipp("sip_udp_port");
  std::string remote = "127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(sipp.start(send_options, {remote, "-p", "0", "-m", "1"}));
  while (sipp.running()) pass(50);
  EXPECT_TRUE(sipp.passed()) << sipp.report();
}

TEST_F(SipUdpPort, StunBindingRequestIsAnsweredWithThePeersAddress) {
  int peer = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(peer, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t n = sizeof a;
  getsockname(peer, reinterpret_cast<sockaddr*>(&a), &n);
  const uint16_t peer_port = ntohs(a.sin_port);
  std::string request = std::string("\x00\x01\x00\x00\x21\x12\xa4\x42", 8) + "transaction1";
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(sendto(peer, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(request.size()));
  pass(1000);
  std::string answer = read_within(peer, 1000);
  close(peer);
  ASSERT_EQ(answer.size(), 32u);
  EXPECT_EQ(answer.substr(0, 4), std::string("\x01\x01\x00\x0c", 4));
  EXPECT_EQ(answer.substr(4, 16), request.substr(4, 16));
  EXPECT_EQ(answer.substr(20, 8),
            std::string("\x00\x01\x00\x08\x00\x01", 6) + static_cast<char>(peer_port >> 8) +
                static_cast<char>(peer_port & 255));
  EXPECT_EQ(answer.substr(28), std::string("\x7f\x00\x00\x01", 4));
}

}  // namespace
