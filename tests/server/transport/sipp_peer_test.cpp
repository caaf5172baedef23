// The send path against a real SIP peer: an OPTIONS request goes through
// the send path, the kind-58 handler renders it and the test sends it over
// loopback UDP to sipp, which answers it from a scenario; the answer, parsed
// and matched, must stop the retransmission and spare the request its 408.
// Until sipp listens our retransmissions repeat the request.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include "pbx/soap/sip_transmit.h"
#include "server/listeners.h"
#include "server/transport/send_path.h"
#include "tests/server/transport/transport_fixture.h"
#include "tests/support/sipp_peer.h"

namespace {

using namespace transport_test;

int our_socket = -1;
uint16_t our_port = 0;

const char* const answer_options = R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="answer one OPTIONS">
  <recv request="OPTIONS"/>
  <send>
    <![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:];tag=sipp[call_number]
[last_Call-ID:]
[last_CSeq:]
Content-Length: 0

    ]]>
  </send>
</scenario>
)";

// The kind-58 handler sends on a SIP UDP socket of the listeners on
// loopback, as it does in the program; the test reads the answers from it.
class SippPeerTest : public transport_fixture {
 protected:
  void SetUp() override {
    transport_fixture::SetUp();
    ASSERT_TRUE(sip_udp_sockets[1].open(0, str("\x7f\x00\x00\x01", 4), true));
    our_socket = sip_udp_sockets[1].fd();
    our_port = static_cast<uint16_t>(sip_udp_sockets[1].local_port());
    up_dispatcher = [](const str& message) {
      str rest = message, payload;
      int32_t kind = 0;
      if (!soap_next_tlv(rest, kind, payload) || kind != kind_sip_transmit) return;
      // The handler runs on the control side, as the callback thread does.
      srv_run_mutex.unlock("SippPeerTest", 1);
      ctrl_run_mutex.lock("SippPeerTest", 2);
      process_sip_transmit(payload);
      ctrl_run_mutex.unlock("SippPeerTest", 3);
      srv_run_mutex.lock("SippPeerTest", 4);
    };
  }
  void TearDown() override {
    sip_udp_sockets.erase(1);
    transport_fixture::TearDown();
  }
};

TEST_F(SippPeerTest, AnswerOfSippStopsRetransmissionAndTheTimeOut) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  sipp_peer::sipp_run sipp("sipp_peer");
  std::string port = std::to_string(sipp_peer::free_port());
  ASSERT_TRUE(sipp.start(answer_options, {"-p", port, "-m", "1"}, 20));

  send_packet(request("OPTIONS", "sipp-peer-1", ("udp 127.0.0.1 " + port).c_str()));
  drain_up();
  pending_packet_ref p(newest("sipp-peer-1"));
  ASSERT_TRUE(p);
  bool answered = false;
  for (int turn = 0; turn < 40 && !answered; ++turn) {
    pollfd w{our_socket, POLLIN, 0};
    if (poll(&w, 1, 500) == 1) {
      char buffer[4096];
      ssize_t n = recv(our_socket, buffer, sizeof buffer, 0);
      if (n <= 0) continue;
      sip_message reply;
      reply.transport.value = 1;
      reply.parse(str(buffer, static_cast<int32_t>(n)));
      EXPECT_EQ(reply.status, 200);
      EXPECT_FALSE(message_repetition(reply));  // a final answer goes on to routing
      answered = p.get()->answered;
    } else if (p.get()->retransmit_timer.is_armed()) {
      fire(p.get()->retransmit_timer);  // sipp was not listening yet
      drain_up();
    }
  }
  if (answered) sipp.wait(5000);
  sipp.stop();
  ASSERT_TRUE(answered) << sipp.report();
  EXPECT_TRUE(sipp.passed()) << sipp.report();
  EXPECT_FALSE(p.get()->retransmit_timer.is_armed());
  fire(p.get()->timeout_timer);
  EXPECT_TRUE(routed_back.empty());  // no 408
  EXPECT_TRUE(pending_packets.empty());
}

}  // namespace
