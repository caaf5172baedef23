// The call-progress tone detector against synthetic tones: steady tones,
// the busy cadence, dial tone and silence, fed in RTP-sized pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "foundation/run_mutexes.h"
#include "server/call_port/tone_detector.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"
#include "tests/support/server_settings.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// Samples of the sum of the given frequencies, each with that amplitude.
std::vector<int16_t> tone(const std::vector<double>& frequencies, double amplitude, int32_t count,
                          int32_t start = 0) {
  std::vector<int16_t> out(count);
  for (int32_t i = 0; i < count; i++) {
    double v = 0;
    for (double f : frequencies) v += amplitude * std::sin(2 * pi * f * (start + i) / 8000.0);
    out[i] = static_cast<int16_t>(std::lround(v));
  }
  return out;
}

class tone_detector_test : public ::testing::Test {
 protected:
  void SetUp() override {
    set_server_setting(reg_tone_gain, str("256"));
    tone_detector_forget_gain();
    srv_run_mutex.lock("tone_detector_test", 1);
  }
  void TearDown() override {
    srv_run_mutex.unlock("tone_detector_test", 2);
    set_server_setting(reg_tone_gain, str());
    tone_detector_forget_gain();
  }
  // Feeds in 20 ms pieces, as RTP brings them.
  void feed(tone_detector& d, const std::vector<int16_t>& samples) {
    for (size_t i = 0; i < samples.size(); i += 160)
      d.feed(samples.data() + i, static_cast<int32_t>(std::min<size_t>(160, samples.size() - i)));
  }
  // Class of one block of these samples.
  char class_of(const std::vector<int16_t>& block) {
    tone_detector d;
    for (int32_t i = 0; i < tone_detector::block_samples; i++) d.samples[i] = block[i];
    return d.classify();
  }
};

TEST_F(tone_detector_test, blocks_are_classified_by_frequency) {
  struct row {
    std::vector<double> frequencies;
    double amplitude;
    char expected;
  } rows[] = {
      {{350}, 4000, '0'},      {{400}, 4000, '1'},      {{425}, 4000, '2'},
      {{440}, 4000, '3'},      {{450}, 4000, '4'},      {{480, 620}, 3000, 'd'},
      {{350, 440}, 3000, 'n'}, {{480}, 4000, 'n'},      {{620}, 4000, 'n'},
      {{}, 0, 's'},            {{425}, 2, 's'},
      {{425}, 32000, '2'},     {{480, 620}, 16000, 'd'},
      // Far from every filter: nothing reaches the power floor.
      {{1000}, 4000, 's'},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.frequencies.size() << " tones, first "
                                    << (r.frequencies.empty() ? 0 : r.frequencies[0]) << " Hz, amplitude "
                                    << r.amplitude);
    EXPECT_EQ(class_of(tone(r.frequencies, r.amplitude, tone_detector::block_samples)), r.expected);
  }
}

TEST_F(tone_detector_test, steady_tone_is_found_in_its_thirty_eighth_block) {
  log_capture log;
  log_levels levels({log_cat_media}, 8);
  tone_detector d;
  // 37 blocks of one run (the first starts the run): not yet.
  feed(d, tone({425}, 4000, 37 * 640));
  EXPECT_FALSE(d.done);
  EXPECT_EQ(d.last_class, '2');
  EXPECT_EQ(d.run_count, 37);
  feed(d, tone({425}, 4000, 640, 37 * 640));
  EXPECT_TRUE(d.done);
  EXPECT_TRUE(has_line(log, log_cat_media, 8, "Media: Constant tone detected"));
  // A detector that is done takes no more samples.
  int32_t before = d.sample_count;
  feed(d, tone({425}, 4000, 100));
  EXPECT_EQ(d.sample_count, before);
}

TEST_F(tone_detector_test, busy_cadence_is_found_at_the_sixth_interruption) {
  tone_detector d;
  std::vector<int16_t> on = tone({480, 620}, 3000, 6 * 640);
  std::vector<int16_t> off(6 * 640, 0);
  int changes = 0;
  for (int cycle = 0; cycle < 10 && !d.done; cycle++) {
    feed(d, on);
    if (cycle > 0) changes++;  // silence to tone: one interruption
    EXPECT_EQ(d.interruptions, changes);
    if (changes == 6) break;
    EXPECT_FALSE(d.done);
    feed(d, off);
  }
  EXPECT_EQ(changes, 6);
  EXPECT_TRUE(d.done);
}

TEST_F(tone_detector_test, silence_and_dial_tone_never_finish) {
  tone_detector quiet, dial;
  feed(quiet, std::vector<int16_t>(200 * 640, 0));
  feed(dial, tone({350, 440}, 3000, 200 * 640));
  EXPECT_FALSE(quiet.done);
  EXPECT_FALSE(dial.done);
  EXPECT_EQ(dial.last_class, 'n');
  EXPECT_EQ(dial.run_count, 1);  // a run of 'n' never grows
}

TEST_F(tone_detector_test, runs_outside_the_cadence_reset_the_count) {
  tone_detector d;
  // Two cadence changes, then a tone run of 10 blocks (800 ms) before the
  // next change: the count starts again.
  feed(d, tone({425}, 4000, 3 * 640));
  feed(d, std::vector<int16_t>(3 * 640, 0));
  feed(d, tone({425}, 4000, 3 * 640));
  EXPECT_EQ(d.interruptions, 1);
  feed(d, std::vector<int16_t>(3 * 640, 0));
  feed(d, tone({425}, 4000, 10 * 640));
  EXPECT_EQ(d.interruptions, 2);
  feed(d, std::vector<int16_t>(640, 0));
  EXPECT_EQ(d.interruptions, 0);
}

TEST_F(tone_detector_test, gain_scales_the_samples) {
  srv_run_mutex.unlock("tone_detector_test", 3);
  set_server_setting(reg_tone_gain, str("512"));
  srv_run_mutex.lock("tone_detector_test", 4);
  tone_detector_forget_gain();
  tone_detector d;
  std::vector<int16_t> one = {100, -100, 7};
  d.feed(one.data(), 3);
  EXPECT_EQ(d.samples[0], 200);
  EXPECT_EQ(d.samples[1], -200);
  EXPECT_EQ(d.samples[2], 14);
  // The gain is kept: a later change is not seen.
  srv_run_mutex.unlock("tone_detector_test", 5);
  set_server_setting(reg_tone_gain, str("256"));
  srv_run_mutex.lock("tone_detector_test", 6);
  d.feed(one.data(), 1);
  EXPECT_EQ(d.samples[3], 200);
}

}  // namespace
