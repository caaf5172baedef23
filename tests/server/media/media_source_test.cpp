// The 10 ms source of a leg's outgoing audio: the single connected sender
// passed through undecoded, several senders mixed, listeners fed, and the
// end of a play reported once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bus/soap_queues.h"
#include "server/media/media_source.h"
#include "tests/server/media/media_port_fixture.h"

namespace media_port_test {
namespace {

std::vector<std::string>& posts() {
  static std::vector<std::string> kept;
  return kept;
}

class media_source : public media_port_fixture {
 protected:
  void SetUp() override {
    media_port_fixture::SetUp();
    posts().clear();
    saved_observer = out_post_observer;
    out_post_observer = [](const str& m) { posts().push_back(std::string(m.data(), static_cast<size_t>(m.length()))); };
  }
  void TearDown() override {
    out_post_observer = saved_observer;  // the suites after this one keep theirs
    media_port_fixture::TearDown();
  }
  void (*saved_observer)(const str&) = nullptr;
  udp_socket phones[3];
};

TEST_F(media_source, SingleSenderPassesFramesThroughUndecoded) {
  call_port& a = make_leg(50, phones[0]);
  call_port& b = make_leg(51, phones[1]);
  b.add_rtp_destination(50);
  const str frame = str::str_repeat('\x11', 80);
  add_audio(a, 51, 0, pcma, 1000, frame);
  EXPECT_TRUE(a.get_10ms(pcma) == frame);
  // Nothing queued: encoded silence, counted as lost.
  const int32_t lost = a.rx_lost;
  EXPECT_EQ(a.get_10ms(pcma).length(), 80);
  EXPECT_EQ(a.rx_lost, lost + 1);
  // Another codec in the queue goes through the mix instead.
  add_audio(a, 51, 0, pcmu, 1080, frame);
  EXPECT_EQ(a.get_10ms(pcma).length(), 80);
  EXPECT_EQ(a.rx_lost, lost + 1);
}

TEST_F(media_source, TwoSendersAreMixed) {
  call_port& a = make_leg(50, phones[0]);
  call_port& b = make_leg(51, phones[1]);
  call_port& c = make_leg(52, phones[2]);
  b.add_rtp_destination(50);
  c.add_rtp_destination(50);
  std::vector<int16_t> loud(80, 30000);
  const str frame(loud.data(), 160);
  add_audio(a, 51, 0, codec_id_internal, 0, frame);
  add_audio(a, 52, 0, codec_id_internal, 0, frame);
  const str mixed = a.get_10ms(codec_id_internal);
  ASSERT_EQ(mixed.length(), 160);
  int16_t first;
  std::memcpy(&first, mixed.data(), 2);
  EXPECT_EQ(first, 32767);
}

TEST_F(media_source, ListenerGetsTheMonoMix) {
  call_port& a = make_leg(50, phones[0]);
  call_port& spy = make_leg(51, phones[1]);
  a.add_listener(51);
  a.get_10ms(pcma);
  ASSERT_EQ(spy.senders[0].source_port, 50);
  EXPECT_EQ(spy.senders[0].kind, 1);
  EXPECT_EQ((spy.senders[0].write - spy.senders[0].read + 16) % 16, 1);
  EXPECT_EQ(spy.senders[0].codecs[spy.senders[0].read], codec_id_internal);
  EXPECT_EQ(spy.senders[0].frames[spy.senders[0].read].length(), 160);
}

TEST_F(media_source, EndOfPlayReportedOnce) {
  call_port& a = make_leg(50, phones[0]);
  a.play_report_end = true;
  a.playback_ready = true;
  a.set_playfile(str("one.wav two.wav"), false);
  a.play_pending = true;  // as the play request leaves it
  for (int i = 0; i < 5; ++i) a.get_10ms(pcma);
  EXPECT_EQ(posts().size(), 1u);
  EXPECT_TRUE(a.play_spec.empty());
  // A play whose file did not open reports its end on the next frame, once.
  posts().clear();
  a.play_pending = true;
  a.play_spec = str("missing.wav");
  for (int i = 0; i < 3; ++i) a.get_10ms(pcma);
  EXPECT_EQ(posts().size(), 1u);
}

TEST_F(media_source, RecordingRingKeepsFifteen) {
  call_port& a = make_leg(50, phones[0]);
  a.rec_read = a.rec_write = 0;
  for (int i = 0; i < 16; ++i) a.add_recording(str::str_int(i));
  EXPECT_EQ(a.recording_count(), 15);
  EXPECT_TRUE(a.get_recording() == str("0"));
  EXPECT_EQ(a.recording_count(), 14);
}

}  // namespace
}  // namespace media_port_test
