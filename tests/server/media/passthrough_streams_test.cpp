// Destinations of a leg's pass-through streams: set from the peer's
// description only while none is known, then following the address the
// peer sends from after a pause of more than 100 ms, RTP and RTCP sharing
// the time of the last packet.
#include <gtest/gtest.h>

#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "server/call_port/call_port.h"
#include "tests/support/log_capture.h"

namespace {

constexpr uint64_t ms = 1000000;

class PassthroughStreams : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = system_log.level[log_cat_media]; system_log.level[log_cat_media] = 8; }
  void TearDown() override { system_log.level[log_cat_media] = saved_; }
  log_capture log;
  const ip_endpoint a{parse_ip_adr(str("127.0.0.1")), 4000};
  const ip_endpoint b{parse_ip_adr(str("127.0.0.1")), 4002};
  const ip_endpoint sdp_given{parse_ip_adr(str("192.0.2.7")), 5000};
  const uint64_t t0 = 1000000 * ms;

 private:
  uint32_t saved_ = 0;
};

TEST_F(PassthroughStreams, SourceTakesOverOnlyAfterAPause) {
  passthrough_stream stream;
  struct {
    const char* name;
    uint64_t at;
    const ip_endpoint& source;
    const ip_endpoint& expected;
  } steps[] = {
      {"first packet", t0, a, a},
      {"other source 20 ms later", t0 + 20 * ms, b, a},
      {"first source again", t0 + 40 * ms, a, a},
      {"interleaved: other again 20 ms later", t0 + 60 * ms, b, a},
      {"other after exactly 100 ms", t0 + 160 * ms, b, a},
      {"other after 100.4 ms", t0 + 260 * ms + 400000, b, a},
      {"other after 100.5 ms", t0 + 360 * ms + 900000, b, b},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    stream.passthrough_rtp_source(7, step.source, step.at);
    EXPECT_FALSE(stream.rtp_dest != step.expected);
    EXPECT_EQ(stream.last_packet_time, step.at);
  }
  EXPECT_TRUE(log.has("Changing destination for RTP passthrough"));
  EXPECT_TRUE(log.has("Port 7: Setting RTP destination to 127.0.0.1:4002 for passthrough"));
}

TEST_F(PassthroughStreams, DescriptionSetsOnlyAnUnknownDestination) {
  passthrough_stream stream;
  stream.set_passthrough_rtp_dest(3, sdp_given, false);
  EXPECT_FALSE(stream.rtp_dest != sdp_given);
  EXPECT_TRUE(log.has("Port 3: Setting RTP destination to 192.0.2.7:5000 for passthrough"));
  // The first packet comes from elsewhere: nothing was heard before, so it takes over.
  stream.passthrough_rtp_source(3, a, t0);
  EXPECT_FALSE(stream.rtp_dest != a);
  // A later description does not move a learned destination; force does.
  stream.set_passthrough_rtp_dest(3, sdp_given, false);
  EXPECT_FALSE(stream.rtp_dest != a);
  stream.set_passthrough_rtcp_dest(3, sdp_given, false);
  EXPECT_FALSE(stream.rtcp_dest != sdp_given);
  EXPECT_TRUE(log.has("Port 3: Setting RTCP destination to 192.0.2.7:5000 for passthrough"));
  stream.set_passthrough_rtp_dest(3, b, true);
  EXPECT_FALSE(stream.rtp_dest != b);
}

// RTP and RTCP share the time of the last packet: a change of the RTCP
// source right after RTP waits for the next pause, and the other way round.
TEST_F(PassthroughStreams, RtpAndRtcpRefreshEachOther) {
  passthrough_stream stream;
  stream.passthrough_rtcp_source(7, a, t0);
  EXPECT_FALSE(stream.rtcp_dest != a);
  stream.passthrough_rtp_source(7, b, t0 + 50 * ms);  // RTP heard nothing yet, but RTCP did 50 ms ago
  EXPECT_TRUE(stream.rtp_dest.empty());
  stream.passthrough_rtcp_source(7, b, t0 + 120 * ms);  // 70 ms after the RTP packet
  EXPECT_FALSE(stream.rtcp_dest != a);
  stream.passthrough_rtp_source(7, b, t0 + 400 * ms);
  EXPECT_FALSE(stream.rtp_dest != b);
  EXPECT_TRUE(log.has("Changing destination for RTCP passthrough"));
}

}  // namespace
