// Hang-up tone detection on received media: a trunk leg that watches for
// tones is hung up 10 ms after the far end plays only a steady tone; the
// timer is armed once and later packets do not move it; a leg that does
// not watch decodes and detects nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "bus/setting_numbers.h"
#include "foundation/clock.h"
#include "server/media/media_timeouts.h"
#include "tests/server/media/media_port_fixture.h"
#include "tests/support/server_settings.h"

namespace media_port_test {
namespace {

constexpr int linear_pt = 96;
constexpr uint64_t ms = 1000000;

// 20 ms of a 425 Hz tone (16-bit linear, 8000 Hz) from sample start on.
str tone_packet_payload(int32_t start) {
  int16_t samples[160];
  for (int32_t i = 0; i < 160; ++i)
    samples[i] = static_cast<int16_t>(std::lround(4000 * std::sin(2 * 3.14159265358979 * 425 * (start + i) / 8000.0)));
  return str(samples, sizeof samples);
}

class hangup_tone : public media_port_fixture {
 protected:
  void SetUp() override {
    set_server_setting(reg_tone_gain, str("256"));
    tone_detector_forget_gain();
    media_port_fixture::SetUp();
  }
  void TearDown() override {
    media_port_fixture::TearDown();
    set_server_setting(reg_tone_gain, str());
    tone_detector_forget_gain();
  }
  call_port& trunk_leg(bool watch) {
    call_port& leg = make_leg(20, phone);
    leg.payload_map.set(linear_pt, codec_id_internal);
    leg.tone_detector.reset();
    leg.tone_detect = watch;
    leg.rtp_timeout = 30;
    leg.rtp_timeout_timer.clear();
    return leg;
  }
  // Packets [first, last) of the tone, as the media loop hands them over.
  void play(call_port& leg, int first, int last) {
    for (int i = first; i < last; ++i) {
      const str packet = rtp_packet(linear_pt, static_cast<uint16_t>(100 + i), static_cast<uint32_t>(160 * i),
                                    0x01020304, tone_packet_payload(160 * i));
      leg.on_rtp(packet, endpoint_of(phone), clock_ns() + static_cast<uint64_t>(i) * 20 * ms);
    }
  }
  udp_socket phone;
};

TEST_F(hangup_tone, SteadyToneArmsTheHangUpOnce) {
  call_port& leg = trunk_leg(true);
  play(leg, 0, 100);  // 2 s: not yet a steady tone
  EXPECT_FALSE(leg.tone_detector.done);
  EXPECT_FALSE(leg.rtp_timeout_timer.is_armed());
  EXPECT_EQ(leg.rtp_timeout, 30);
  play(leg, 100, 170);  // the detector needs 38 blocks of 80 ms
  ASSERT_TRUE(leg.tone_detector.done);
  EXPECT_EQ(leg.rtp_timeout, 0);
  ASSERT_TRUE(leg.rtp_timeout_timer.is_armed());
  EXPECT_EQ(leg.rtp_timeout_timer.seconds_left(), 0);
  // More tone neither re-arms nor changes anything: a timer set elsewhere stays.
  leg.rtp_timeout_timer.callback(sip_timer_queue, int64_t{5} * 1000 * ms, callback_argument(&rtp_hangup, leg.port_index));
  play(leg, 170, 180);
  EXPECT_NEAR(leg.rtp_timeout_timer.seconds_left(), 5, 1);
  leg.rtp_timeout_timer.clear();
}

TEST_F(hangup_tone, LegThatDoesNotWatchIgnoresTones) {
  call_port& leg = trunk_leg(false);
  play(leg, 0, 200);
  EXPECT_FALSE(leg.tone_detector.done);
  EXPECT_FALSE(leg.rtp_timeout_timer.is_armed());
  EXPECT_EQ(leg.rtp_timeout, 30);
  EXPECT_EQ(leg.rx_packets, 200);
}

}  // namespace
}  // namespace media_port_test
