#include "server/core/media_loop.h"

#include <gtest/gtest.h>

#include "foundation/timer.h"
#include "server/core/media_relay.h"
#include "server/sip/stun_message.h"
#include "tests/server/core/media_fixture.h"
#include "tests/support/log_capture.h"

namespace media_test {
namespace {

int timer_runs = 0;
void count_timer_run() { ++timer_runs; }

class loop_pass : public media_fixture {
 protected:
  void SetUp() override {
    media_fixture::SetUp();
    timer_runs = 0;
    ASSERT_TRUE(open_loopback(far));
  }
  void TearDown() override {
    for (timer& each : timers) each.clear();
    media_fixture::TearDown();
  }
  // A leg with its IPv4 pair open (and optionally its T.38 socket).
  call_port& media_leg(int32_t index, const char* call_id) {
    call_port& leg = make_leg(index, call_id);
    leg.rx_packets = 0;
    leg.rx_ext_seq = 32768;
    leg.remote_ssrc = str();
    leg.last_media_time = 0;
    for (ip_endpoint* e : {&leg.rtp_source, &leg.rtcp_source, &leg.sdp_rtp_dest, &leg.sdp_rtcp_dest}) e->clear();
    EXPECT_TRUE(open_loopback(leg.rtp_socket4));
    EXPECT_TRUE(open_loopback(leg.rtcp_socket4));
    return leg;
  }
  void send_to(udp_socket& to, const char* data) { send_to(to, s(data)); }
  void send_to(udp_socket& to, const str& data) {
    far.set_destination(endpoint_of(to));
    ASSERT_TRUE(far.send(data));
  }
  void pass() { media_loop_pass(loop); }
  // An RTP datagram (PCMU, SSRC 1) with the text as its payload.
  static str rtp(const char* text, uint16_t seq) {
    const unsigned char header[12] = {0x80, 0, static_cast<unsigned char>(seq >> 8),
                                      static_cast<unsigned char>(seq), 0, 0, 0, 0, 0, 0, 0, 1};
    return str(header, 12) + s(text);
  }
  std::vector<std::string> seen(int kind) {
    std::vector<std::string> out;
    for (const auto& d : datagrams())
      if (d.kind == kind) out.push_back(d.data);
    return out;
  }

  media_loop loop;
  udp_socket far;
  timer timers[3];
};

TEST_F(loop_pass, EachSocketToItsHandlerOncePerPass) {
  call_port& a = media_leg(1, "a");
  ASSERT_TRUE(open_loopback(a.t38_socket4));
  call_port& b = *call_port_at(2);  // a free slot: not polled
  ASSERT_TRUE(open_loopback(b.rtp_socket4));
  send_to(a.rtp_socket4, rtp("one", 1));
  send_to(a.rtp_socket4, rtp("two", 2));
  send_to(a.rtcp_socket4, "\x81rtcp");
  send_to(a.t38_socket4, "t38");
  send_to(b.rtp_socket4, "\x80unpolled");
  pass();
  EXPECT_EQ(a.rx_packets, 1);
  // The RTCP came from the accepted RTP source: the leg took it.
  EXPECT_FALSE(a.rtcp_source != endpoint_of(far));
  EXPECT_EQ(seen(media_t38), (std::vector<std::string>{"t38"}));
  pass();
  EXPECT_EQ(a.rx_packets, 2);
  for (const auto& d : datagrams()) EXPECT_EQ(d.port, 1);
  EXPECT_FALSE(nothing_waiting(b.rtp_socket4));
  b.rtp_socket4.close();
}

// Every open pair of a leg is polled, the IPv4 pair first; a closed pair is
// left out of the poll set.
TEST_F(loop_pass, EveryOpenPairIsPolled) {
  if (!ipv6_loopback_usable()) GTEST_SKIP() << "no IPv6 loopback";
  call_port& a = media_leg(1, "a");
  a.symmetrical_rtp = false;  // the sources of both families leave the sockets open
  ASSERT_TRUE(a.rtp_socket6.open(0, address_of("::1"), true));
  udp_socket far6;
  ASSERT_TRUE(far6.open(0, address_of("::1"), true));
  far6.set_destination(ip_endpoint(address_of("::1"), a.rtp_socket6.local_port()));
  ASSERT_TRUE(far6.send(rtp("six", 2)));
  send_to(a.rtp_socket4, rtp("four", 1));
  pass();
  EXPECT_EQ(a.rx_packets, 2);
  a.rtp_socket4.close();
  a.rtcp_socket4.close();
  ASSERT_TRUE(far6.send(rtp("again", 3)));
  pass();
  EXPECT_EQ(a.rx_packets, 3);
}

TEST_F(loop_pass, StreamsAndMulticast) {
  rtp_stream& stream = rtp_streams[5004];
  ASSERT_TRUE(open_loopback(stream.socket4));
  multicast_sockets4.emplace_back();
  ASSERT_TRUE(open_loopback(multicast_sockets4.back()));
  stream.set_codec(s("l16b"));
  // Heard only from a sender the manual access list admits.
  access_manual_add(ip_endpoint(address_of("127.0.0.1"), 0), 32, true, 1);
  send_to(stream.socket4, str("\x80\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x07musicx", 18));
  send_to(multicast_sockets4.back(), "echo");
  pass();
  EXPECT_EQ(stream.write_position(), 3);  // three L16 samples
  EXPECT_TRUE(nothing_waiting(multicast_sockets4.back()));
  EXPECT_TRUE(datagrams().empty());
}

str binding(uint32_t type, const char* key) {
  stun_message m(type, str(), true);
  m.attribute(stun_username) = str("l:r");
  m.set_key(str(key));
  m.add_fingerprint();
  return m.encode();
}

// STUN on the RTP socket: answered and passed on; a leg in proxy mode
// passes it on unanswered; the first response ends the leg's turn.
TEST_F(loop_pass, StunOnTheRtpSocket) {
  call_port& a = media_leg(1, "a");
  a.local_ice_pwd = s("local-password-here");
  a.ice_pwd = s("remote-password-here");
  send_to(a.rtp_socket4, binding(0x0001, "local-password-here"));
  pass();
  EXPECT_NE(a.last_media_time, 0u);  // taken as media by the leg
  EXPECT_FALSE(receive_now(far).empty());  // the answer

  receive_now(far);  // our own check
  datagrams().clear();
  a.proxy_mode = true;
  a.last_media_time = 0;
  send_to(a.rtp_socket4, binding(0x0001, "local-password-here"));
  pass();
  EXPECT_EQ(a.last_media_time, 0u);  // relayed unchanged, to no one here
  EXPECT_TRUE(nothing_waiting(far));

  datagrams().clear();
  a.proxy_mode = false;
  a.dtls_start_sent = false;
  a.sdp_rtp_dest = endpoint_of(far);  // RTCP from the SDP's address is taken
  send_to(a.rtp_socket4, binding(0x0101, "remote-password-here"));
  send_to(a.rtcp_socket4, "\x81rtcp");
  pass();
  EXPECT_TRUE(datagrams().empty());  // consumed, and the RTCP socket waits
  EXPECT_TRUE(a.rtcp_source.empty());
  EXPECT_EQ(up_posts().size(), 1u);
  pass();
  EXPECT_FALSE(a.rtcp_source != endpoint_of(far));
}

TEST_F(loop_pass, OneDueTimerPerPass) {
  // Nothing to poll: the due timers run one per pass.
  timers[0].callback(media_timer_queue, 0, callback_argument(count_timer_run));
  timers[1].callback(media_timer_queue, 0, callback_argument(count_timer_run));
  pass();
  EXPECT_EQ(timer_runs, 1);
  pass();
  EXPECT_EQ(timer_runs, 2);

  // A datagram waiting while a timer is due is read in the same pass.
  call_port& a = media_leg(1, "a");
  send_to(a.rtp_socket4, rtp("x", 1));
  timers[0].callback(media_timer_queue, 0, callback_argument(count_timer_run));
  pass();
  EXPECT_EQ(timer_runs, 3);
  EXPECT_EQ(a.rx_packets, 1);

  // A timer 1 ms away runs after the poll times out.
  timers[0].callback(media_timer_queue, 1000000, callback_argument(count_timer_run));
  while (timer_runs < 4) pass();

  // A timer far away does not run after a wait that a datagram ended.
  timers[2].callback(media_timer_queue, 10000000000LL, callback_argument(count_timer_run));
  send_to(a.rtp_socket4, rtp("y", 2));
  pass();
  EXPECT_EQ(timer_runs, 4);
  EXPECT_EQ(a.rx_packets, 2);
}

// The CPU meter is fed after every wait.
TEST_F(loop_pass, WaitsFeedTheMeter) {
  call_port& a = media_leg(1, "a");
  for (int i = 0; i < 3; ++i) {
    send_to(a.rtp_socket4, "\x80x");
    pass();
  }
  EXPECT_NE(loop.previous_end, 0u);
  EXPECT_EQ(loop.previous_end, loop.wait_end);
  EXPECT_GE(loop.wait_end, loop.wait_start);
}

}  // namespace
}  // namespace media_test
