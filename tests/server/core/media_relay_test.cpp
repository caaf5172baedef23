#include "server/core/media_relay.h"

#include <gtest/gtest.h>

#include "server/core/media_loop.h"
#include "tests/server/core/media_fixture.h"

namespace media_test {
namespace {

class relay : public media_fixture {
 protected:
  void SetUp() override {
    media_fixture::SetUp();
    ASSERT_TRUE(open_loopback(far_p));
    ASSERT_TRUE(open_loopback(far_q));
    ASSERT_TRUE(open_loopback(far_q_rtcp));
    ASSERT_TRUE(open_loopback(far_q2));
  }
  passthrough_stream& stream_of(call_port& leg, uint32_t key) {
    passthrough_stream& stream = leg.other_media[key];
    EXPECT_TRUE(open_loopback(stream.rtp_socket));
    EXPECT_TRUE(open_loopback(stream.rtcp_socket));
    return stream;
  }

  media_loop loop;
  udp_socket far_p, far_q, far_q_rtcp, far_q2;
};

// P's video goes to Q and Q2 unchanged from their own stream sockets; R
// (no destination learned yet) and S (no such stream) get nothing, and
// their sent counters do not grow for what was never sent.
TEST_F(relay, RelayCountsWhatWasSent) {
  call_port& p = make_leg(1, "p");
  call_port& q = make_leg(2, "q");
  call_port& r = make_leg(3, "r");
  call_port& sleg = make_leg(4, "s");
  call_port& q2 = make_leg(5, "q2");
  passthrough_stream& ps = stream_of(p, 1);
  passthrough_stream& qs = stream_of(q, 1);
  stream_of(r, 1);
  stream_of(sleg, 0);
  passthrough_stream& q2s = stream_of(q2, 1);
  qs.set_passthrough_rtp_dest(2, endpoint_of(far_q), false);
  qs.set_passthrough_rtcp_dest(2, endpoint_of(far_q_rtcp), false);
  q2s.set_passthrough_rtp_dest(5, endpoint_of(far_q2), false);
  p.rtp_destinations = {2, 3, 4, 5, 1023};

  const str video = str::str_repeat('v', 100);
  far_p.set_destination(endpoint_of(ps.rtp_socket));
  ASSERT_TRUE(far_p.send(video));
  media_loop_pass(loop);

  EXPECT_TRUE(receive_now(far_q) == video);
  EXPECT_TRUE(receive_now(far_q2) == video);
  EXPECT_EQ(p.rx_packets, 1u);
  EXPECT_EQ(p.rx_octets, 100u);
  EXPECT_FALSE(ps.rtp_dest != endpoint_of(far_p));  // latched
  EXPECT_EQ(q.tx_packets, 1u);
  EXPECT_EQ(q.tx_octets, 88u);
  EXPECT_EQ(q2.tx_packets, 1u);
  for (call_port* none : {&r, &sleg}) {
    EXPECT_EQ(none->tx_packets, 0u);
    EXPECT_EQ(none->tx_octets, 0u);
    EXPECT_EQ(none->last_media_time, 0u);
  }
  EXPECT_NE(q.last_media_time, 0u);

  // RTCP: forwarded and counted for the destination, not received bytes.
  const str report = str::str_repeat('c', 40);
  far_p.set_destination(endpoint_of(ps.rtcp_socket));
  ASSERT_TRUE(far_p.send(report));
  media_loop_pass(loop);
  EXPECT_TRUE(receive_now(far_q_rtcp) == report);
  EXPECT_EQ(q.tx_packets, 2u);
  EXPECT_EQ(q.tx_octets, 88u + 28u);
  EXPECT_EQ(q2.tx_packets, 1u);  // no RTCP destination for Q2
  EXPECT_EQ(p.rx_octets, 100u);
  EXPECT_TRUE(nothing_waiting(far_q2));
}

}  // namespace
}  // namespace media_test
