// SIP over a TCP connection end to end, against sipp on loopback: sipp
// connects to a SIP listener and sends an OPTIONS whose segments the
// connection input frames; the server's 200 goes back over the same
// connection (name "tcp:" and its number).
#include <gtest/gtest.h>

#include <string>

#include "app/hooks.h"
#include "bus/setting_numbers.h"
#include "bus/soap_queues.h"
#include "tests/app/control_test_util.h"
#include "tests/support/server_settings.h"
#include "tests/support/sipp_peer.h"

namespace {

using namespace control_test;

const char* const send_options = R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="send one OPTIONS over TCP">
  <send>
    <![CDATA[
OPTIONS sip:pbx@[remote_ip]:[remote_port];transport=tcp SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:sipp@[local_ip]:[local_port]>;tag=[call_number]
To: <sip:pbx@[remote_ip]:[remote_port]>
Call-ID: [call_id]
CSeq: 1 OPTIONS
Max-Forwards: 70
Content-Length: [len]

    ]]>
  </send>
  <recv response="200"/>
</scenario>
)";

class SipTcpConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    install_hooks();
    set_server_setting(reg_out_of_dialog_options, str("true"));
    ASSERT_TRUE(listener.listen(0, loopback4()));
  }
  void TearDown() override {
    connection_table.erase(77);
    set_server_setting(reg_out_of_dialog_options, str("false"));
  }

  // One pass: accept, read the connection as the control thread does, let
  // the server handle what went down and the callback thread what came up,
  // then write out the connection's output.
  void pass(int wait_ms) {
    ctrl_run_mutex.lock("SipTcpConnection", 1);
    if (!closed && connection_table.find(77) == connection_table.end()) {
      tcp_socket s = tcp_socket::accept(listener);
      if (s.is_open()) {
        http_request& c = connection_table[77];
        c.id = 77;
        c.protocol = 7;
        c.socket = s;
      }
    }
    auto it = connection_table.find(77);
    ctrl_run_mutex.unlock("SipTcpConnection", 2);
    if (it == connection_table.end()) {
      usleep(static_cast<useconds_t>(wait_ms) * 1000);
      return;
    }
    pollfd p{it->second.socket.fd(), POLLIN, 0};
    if (poll(&p, 1, wait_ms) == 1) {
      ctrl_run_mutex.lock("SipTcpConnection", 3);
      str data = it->second.socket.receive();
      if (data.empty()) {
        connection_table.erase(it);  // sipp has its answer and closes
        closed = true;
      } else {
        on_input(it->second, data, 0);
      }
      ctrl_run_mutex.unlock("SipTcpConnection", 4);
    }
    srv_run_mutex.lock("SipTcpConnection", 5);
    kadmel_soap();
    srv_run_mutex.unlock("SipTcpConnection", 6);
    ctrl_run_mutex.lock("SipTcpConnection", 7);
    out_flush();
    tellmar_soap();
    auto again = connection_table.find(77);
    if (again != connection_table.end()) again->second.socket.send(str());
    ctrl_run_mutex.unlock("SipTcpConnection", 8);
  }

  tcp_listener listener;
  bool closed = false;  // sipp closed its connection: only wait for it to end
};

TEST_F(SipTcpConnection, SippOptionsOverTcpIsAnsweredOnTheSameConnection) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  sipp_peer::sipp_run sipp("sip_tcp_connection");
  std::string remote = "127.0.0.1:" + std::to_string(listener_port(listener));
  ASSERT_TRUE(sipp.start(send_options, {remote, "-t", "t1", "-p", "0", "-m", "1"}));
  while (sipp.running()) pass(50);
  EXPECT_TRUE(sipp.passed()) << sipp.report();
}

}  // namespace
