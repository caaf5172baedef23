#include "server/codecs/confmix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/file_util.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "server/media/sender_ring.h"
#include "tests/server/call_port_wipe.h"
#include "tests/support/python_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_util.h"

namespace {

str frame_of(int16_t value) {
  int16_t s[80];
  for (int16_t& v : s) v = value;
  return str(s, 160);
}

// A frame whose samples alternate +value and -value (peak value, mean 0).
str square_of(int16_t value) {
  int16_t s[80];
  for (int i = 0; i < 80; ++i) s[i] = static_cast<int16_t>(i % 2 ? -value : value);
  return str(s, 160);
}

int16_t first_sample(const str& frame) {
  int16_t v = 0;
  if (frame.length() >= 2) std::memcpy(&v, frame.data(), 2);
  return v;
}

// The frames the mixer handed to the leg's conference input, oldest first.
std::vector<str> heard(int32_t port) {
  std::vector<str> out;
  call_port* leg = call_port_at(port);
  const int32_t i = leg->find_sender(port, 2);
  if (i < 0) return out;
  while (ring_count(leg->senders[i]) > 0) {
    int32_t codec = -1;
    out.push_back(ring_take(leg->senders[i], codec));
    EXPECT_EQ(codec, 0);
  }
  return out;
}

class confmix_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_run_mutex.lock("confmix_fixture", 1);
    wipe_call_ports();
  }
  void TearDown() override {
    conference_mixers.clear();
    wipe_call_ports();
    srv_run_mutex.unlock("confmix_fixture", 2);
  }
};

TEST_F(confmix_fixture, EachMemberHearsTheOthersNotItself) {
  struct {
    const char* name;
    std::vector<int16_t> sent;      // one frame per member, ports 1, 2, 3 ...
    std::vector<int16_t> expected;  // what each hears
  } cases[] = {
      {"alone: silence", {1000}, {0}},
      {"two hear each other", {1000, -300}, {-300, 1000}},
      {"three hear the other two", {1000, 2000, 4000}, {6000, 5000, 3000}},
      {"the sum is clipped high", {30000, 30000, 1}, {30001, 30001, 32767}},
      {"and low", {-30000, -30000, -30000}, {-32768, -32768, -32768}},
      {"a silent member hears the rest", {0, 700, 0}, {700, 0, 700}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    confmix& m = conference_mixer(5, 0);
    for (size_t i = 0; i < c.sent.size(); ++i) m.join(static_cast<int32_t>(i + 1));
    for (size_t i = 0; i < c.sent.size(); ++i) m.put_frame(static_cast<int32_t>(i + 1), frame_of(c.sent[i]));
    m.mix_tick();
    for (size_t i = 0; i < c.sent.size(); ++i) {
      const std::vector<str> got = heard(static_cast<int32_t>(i + 1));
      ASSERT_EQ(got.size(), 1u) << "member " << i;
      ASSERT_EQ(got[0].length(), 160);
      EXPECT_EQ(first_sample(got[0]), c.expected[i]) << "member " << i;
    }
    for (size_t i = 0; i < c.sent.size(); ++i) m.leave(static_cast<int32_t>(i + 1));
    conference_mixers.clear();
  }
}

TEST_F(confmix_fixture, QueueHoldsSixFramesAndAFrameOfOtherLengthIsNotMixed) {
  confmix& m = conference_mixer(5, 0);
  m.join(1);
  m.join(2);
  for (int i = 0; i < 8; ++i) m.put_frame(1, frame_of(static_cast<int16_t>(100 + i)));
  EXPECT_EQ(m.participants[1].queued(), 6);
  m.mix_tick();
  EXPECT_EQ(m.participants[1].queued(), 5);
  m.put_frame(1, frame_of(200));
  EXPECT_EQ(m.participants[1].queued(), 6);
  for (int i = 0; i < 6; ++i) m.mix_tick();
  std::vector<int16_t> samples;
  for (const str& f : heard(2)) samples.push_back(first_sample(f));
  // The first six in order, the two beyond the limit dropped, then the late one.
  EXPECT_EQ(samples, (std::vector<int16_t>{100, 101, 102, 103, 104, 105, 200}));

  // Unknown ports and empty frames are ignored; a short frame is queued but adds nothing.
  m.put_frame(9, frame_of(5));
  m.put_frame(1, str());
  EXPECT_EQ(m.participants[1].queued(), 0);
  m.put_frame(1, str("abc"));
  EXPECT_EQ(m.participants[1].queued(), 1);
  m.mix_tick();
  const std::vector<str> got = heard(2);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(first_sample(got[0]), 0);
}

TEST_F(confmix_fixture, QuietListenerIsGatedAndThresholdAdapts) {
  confmix& m = conference_mixer(5, 0);
  m.join(1);  // quiet line noise
  m.join(2);  // a loud talker
  int32_t dropped = 0;
  for (int tick = 0; tick < 200; ++tick) {
    m.put_frame(2, square_of(12000));
    const int32_t before = m.participants[1].queued();
    m.put_frame(1, square_of(100));
    if (m.participants[1].queued() == before) ++dropped;
    m.mix_tick();
  }
  const confmix_participant& quiet = m.participants[1];
  EXPECT_GE(quiet.out_level, 1024);
  EXPECT_GT(dropped, 150) << "the listener's noise stays out once the room is loud";
  EXPECT_EQ(quiet.threshold, 1024) << "the threshold never decays below 1024";
  const confmix_participant& loud = m.participants[2];
  EXPECT_GT(loud.threshold, 1024) << "a talker far above the threshold raises it";
  EXPECT_EQ(heard(2).back().length(), 160);

  // Above the threshold, the threshold rises by 256/255 for each frame.
  confmix_participant& p = m.participants[2];
  p.threshold = 1024;
  p.in_level = 8000;
  m.put_frame(2, square_of(8000));
  EXPECT_EQ(p.threshold, 1024 * 256 / 255);

  // A raised threshold decays by 2047/2048 per dropped frame.
  confmix_participant& q = m.participants[1];
  q.threshold = 4096;
  q.in_level = 0;
  q.out_level = 20000;
  m.put_frame(1, square_of(100));
  EXPECT_EQ(q.threshold, 4096 * 2047 / 2048);
}

TEST_F(confmix_fixture, ResetEmptiesTheQueueAndKeepsTheThreshold) {
  confmix& m = conference_mixer(5, 0);
  m.join(3);
  for (int i = 0; i < 4; ++i) m.put_frame(3, square_of(9000));
  confmix_participant& p = m.participants[3];
  p.threshold = 2000;
  p.out_level = 50;
  m.reset_participant(3);
  EXPECT_EQ(p.queued(), 0);
  EXPECT_EQ(p.in_level, 0);
  EXPECT_EQ(p.out_level, 0);
  EXPECT_EQ(p.threshold, 2000);
  m.reset_participant(4);  // not a member: nothing
}

TEST_F(confmix_fixture, AnnouncementsPlayInTurn) {
  confmix& m = conference_mixer(5, 0);
  m.play_announcement(str("a.wav b.wav c.wav"));
  EXPECT_EQ(to_std(m.announcement.file), "a.wav");
  m.play_announcement(str("d.wav"));
  EXPECT_EQ(to_std(m.playlist), "b.wav c.wav d.wav");
  std::vector<std::string> played;
  for (int i = 0; i < 6 && m.announcement.is_open(); ++i) {
    played.push_back(to_std(m.announcement.file));
    m.mix_tick();  // a file that gives no more audio makes way for the next
  }
  EXPECT_EQ(played, (std::vector<std::string>{"a.wav", "b.wav", "c.wav", "d.wav"}));
  EXPECT_FALSE(m.announcement.is_open());
  EXPECT_TRUE(m.playlist.empty());
}

TEST_F(confmix_fixture, RecordingsStartStopAndEnd) {
  confmix& m = conference_mixer(5, 41);
  m.set_recording(str("a"), str("recordings/a.wav"), 49, 600, false);
  m.set_recording(str("b"), str("recordings/b.wav"), 7, 0, true);
  ASSERT_EQ(m.recordings.size(), 2u);
  EXPECT_TRUE(m.recordings[str("a")].file.is_open());
  EXPECT_EQ(m.recordings[str("b")].format, 7);
  EXPECT_TRUE(m.recordings[str("b")].keep_existing);
  m.set_recording(str("a"), str(), 0, 0, false);  // stops only "a"
  ASSERT_EQ(m.recordings.size(), 1u);
  EXPECT_EQ(m.recordings.count(str("b")), 1u);
  m.set_recording(str("zz"), str(), 0, 0, false);  // unknown: nothing
  EXPECT_EQ(m.recordings.size(), 1u);
  m.set_recording(str("b"), str("recordings/c.wav"), 1, 10, false);  // taken again
  EXPECT_EQ(to_std(m.recordings[str("b")].file.name), "recordings/c.wav");
  m.end_recordings();
  EXPECT_TRUE(m.recordings.empty());
}

TEST_F(confmix_fixture, TimerRunsFromFirstJoinToLastLeave) {
  confmix& m = conference_mixer(6, 0);
  EXPECT_FALSE(m.mix_timer.is_armed());
  for (int32_t bad : {-1, 1024, 5000}) {
    m.join(bad);
    EXPECT_TRUE(m.participants.empty()) << bad;
  }
  EXPECT_FALSE(m.mix_timer.is_armed());
  m.join(1);
  EXPECT_TRUE(m.mix_timer.is_armed());
  m.join(1);  // the same leg again keeps its entry
  m.join(2);
  EXPECT_EQ(m.participants.size(), 2u);
  EXPECT_GE(call_port_at(1)->find_sender(1, 2), 0);

  // The timer's work: two ticks, the next due time 20 ms on.
  for (int i = 0; i < 3; ++i) m.put_frame(1, frame_of(10));
  m.next_due = 1;  // long past: restarts from now
  confmix_timer(6);
  EXPECT_EQ(m.participants[1].queued(), 1);
  EXPECT_EQ(heard(2).size(), 2u);
  EXPECT_GT(m.next_due, 1u);
  EXPECT_TRUE(m.mix_timer.is_armed());

  m.leave(1);
  m.leave(-3);
  EXPECT_TRUE(m.mix_timer.is_armed());
  EXPECT_LT(call_port_at(1)->find_sender(1, 2), 0);
  m.leave(2);
  EXPECT_FALSE(m.mix_timer.is_armed());
  conference_mixers.erase(6);
  confmix_timer(6);  // a late callback finds no mixer
  EXPECT_EQ(confmix_count(), 0);
}

TEST_F(confmix_fixture, LastLegLeavingEndsRecordingsAndRemovesTheMixer) {
  call_port& a = *call_port_at(7);
  call_port& b = *call_port_at(8);
  a.port_index = 7;  // taken slots
  b.port_index = 8;
  a.set_conference(12);
  b.set_conference(12);
  ASSERT_EQ(confmix_count(), 1);
  confmix& m = conference_mixers.at(12);
  EXPECT_EQ(m.participants.size(), 2u);
  m.set_recording(str("r"), str("recordings/room.wav"), 1, 0, false);
  a.set_conference(13);  // moving: a leave and a join
  EXPECT_EQ(confmix_count(), 2);
  EXPECT_EQ(m.recordings.size(), 1u);
  b.set_conference(0);
  EXPECT_EQ(conference_mixers.count(12), 0u);
  a.set_conference(0);
  EXPECT_EQ(confmix_count(), 0);
}

// Relative power of one frequency in 16-bit samples at 8000 Hz (Goertzel).
double goertzel(const std::vector<int16_t>& x, double hz) {
  const double c = 2 * std::cos(2 * M_PI * hz / 8000);
  double s1 = 0, s2 = 0;
  for (int16_t v : x) {
    const double s0 = v + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return (s1 * s1 + s2 * s2 - c * s1 * s2) / (static_cast<double>(x.size()) * x.size());
}

// Three members send sox-made tones of 500, 800 and 1200 Hz for a second:
// each hears the other two tones loudly and its own not at all.
TEST_F(confmix_fixture, SoxTonesEachMemberHearsTheOtherTwo) {
  if (!python_peer::on_path("sox")) GTEST_SKIP() << "no sox";
  temp_dir dir("confmix_");
  const int tones[3] = {500, 800, 1200};
  std::vector<std::vector<str>> frames(3);
  for (int m = 0; m < 3; ++m) {
    const std::string file = dir.path() + "/t" + std::to_string(tones[m]) + ".raw";
    const std::string command = "sox -n -r 8000 -b 16 -c 1 -e signed-integer -L " + file + " synth 1 sine " +
                                std::to_string(tones[m]) + " vol 0.3 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const str audio = read_file(str(file.c_str()));
    ASSERT_EQ(audio.length(), 16000);
    for (int32_t at = 0; at + 160 <= audio.length(); at += 160) frames[m].push_back(audio.substr(at, 160));
  }
  confmix& room = conference_mixer(9, 0);
  for (int m = 0; m < 3; ++m) room.join(m + 1);
  std::vector<std::vector<int16_t>> got(3);
  for (size_t f = 0; f < frames[0].size(); ++f) {
    for (int m = 0; m < 3; ++m) room.put_frame(m + 1, frames[m][f]);
    room.mix_tick();
    for (int m = 0; m < 3; ++m)
      for (const str& out : heard(m + 1)) {
        const int16_t* s = reinterpret_cast<const int16_t*>(out.data());
        got[m].insert(got[m].end(), s, s + out.length() / 2);
      }
  }
  for (int m = 0; m < 3; ++m) {
    SCOPED_TRACE("member sending " + std::to_string(tones[m]) + " Hz");
    ASSERT_EQ(got[m].size(), 8000u);
    double others = 1e300;
    for (int o = 0; o < 3; ++o)
      if (o != m) others = std::min(others, goertzel(got[m], tones[o]));
    const double own = goertzel(got[m], tones[m]);
    EXPECT_GT(others, 1e5) << "the other two are heard";
    EXPECT_LT(own * 1000, others) << "its own tone is not";
  }
}

}  // namespace
