#include "server/media/sample_ops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

str samples(std::initializer_list<int> values) {
  std::vector<int16_t> v;
  for (int x : values) v.push_back(static_cast<int16_t>(x));
  return str(v.data(), static_cast<int32_t>(2 * v.size()));
}

str repeat(int value, int count) {
  std::vector<int16_t> v(static_cast<size_t>(count), static_cast<int16_t>(value));
  return str(v.data(), 2 * count);
}

int sample(const str& s, int i) {
  int16_t v;
  std::memcpy(&v, s.data() + 2 * i, 2);
  return v;
}

TEST(sample_ops, SumsSaturateAtSymmetricLimits) {
  struct row {
    int a, b, sum, difference;
  };
  const row rows[] = {
      {30000, 30000, 32767, 0},
      {-30000, -30000, -32767, 0},
      {-32768, 0, -32767, -32767},  // even a lone -32768 comes back inside the limit
      {100, -50, 50, 150},
      {-30000, 30000, 0, -32767},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.a);
    str sum = samples({r.a});
    add_signal(sum, samples({r.b}));
    EXPECT_EQ(sample(sum, 0), r.sum);
    str diff = samples({r.a});
    sub_signal(diff, samples({r.b}));
    EXPECT_EQ(sample(diff, 0), r.difference);
  }
}

TEST(sample_ops, ShorterOperandLimitsTheWork) {
  str dst = samples({1, 2, 3});
  add_signal(dst, samples({10}));
  EXPECT_EQ(dst.length(), 6);
  EXPECT_EQ(sample(dst, 0), 11);
  EXPECT_EQ(sample(dst, 1), 2);
  str copy = samples({1, 2, 3});
  set_signal(copy, samples({7, 8, 9, 10}));
  EXPECT_EQ(copy.length(), 6);
  EXPECT_EQ(sample(copy, 2), 9);
  str empty;
  add_signal(empty, samples({1}));
  EXPECT_TRUE(empty.empty());
}

TEST(sample_ops, StereoPairsLeftAndRight) {
  const str out = stereo_signal(repeat(5, 80), str());
  ASSERT_EQ(out.length(), 320);
  for (int i = 0; i < 80; ++i) {
    ASSERT_EQ(sample(out, 2 * i), 5);
    ASSERT_EQ(sample(out, 2 * i + 1), 0);
  }
  const str both = stereo_signal(samples({1, 2}), samples({3}));
  EXPECT_EQ(both.length(), 8);
  EXPECT_EQ(sample(both, 1), 3);
  EXPECT_EQ(sample(both, 3), 0);
  EXPECT_TRUE(stereo_signal(str(), samples({1})).empty());
}

TEST(sample_ops, SilenceAndEnergy) {
  EXPECT_TRUE(silent_signal(samples({-10, 10, 0}), 10));
  EXPECT_FALSE(silent_signal(samples({-10, 11}), 10));
  EXPECT_EQ(energy(samples({16, -16})), 2);  // 256 >> 8 each
  EXPECT_EQ(energy(samples({15})), 0);
}

TEST(sample_ops, MusicOnHoldGainAndFades) {
  int32_t gain = 65536, step = 0;
  str dst = repeat(1000, 4);
  mix_moh_samples(dst, repeat(30000, 4), {gain, step, 0});
  EXPECT_EQ(sample(dst, 0), 31000);
  mix_moh_samples(dst, repeat(30000, 4), {gain, step, 0});
  EXPECT_EQ(sample(dst, 0), 32767);

  gain = 32768;
  str half = repeat(0, 2);
  mix_moh_samples(half, samples({1001, -1001}), {gain, step, 0});
  EXPECT_EQ(sample(half, 0), 500);
  EXPECT_EQ(sample(half, 1), -500);  // toward zero

  gain = 0;
  str none = repeat(3, 2);
  mix_moh_samples(none, repeat(1000, 2), {gain, step, 0});
  EXPECT_EQ(sample(none, 0), 3);

  // Fade in from 0 with step 8: the gain reaches 65536 after 8192 samples
  // (about 100 frames), across calls.
  gain = 0;
  step = 8;
  int frames = 0;
  while (step != 0 && frames < 200) {
    str f = repeat(0, 80);
    mix_moh_samples(f, repeat(100, 80), {gain, step, 65536});
    ++frames;
  }
  EXPECT_EQ(gain, 65536);
  EXPECT_EQ(frames, 103);  // the step stops once the gain passes the target
  // Fade out: each sample uses the gain before its step.
  gain = 65536;
  step = -32768;
  str out = repeat(0, 3);
  mix_moh_samples(out, repeat(1000, 3), {gain, step, 0});
  EXPECT_EQ(sample(out, 0), 1000);
  EXPECT_EQ(sample(out, 1), 500);
  EXPECT_EQ(sample(out, 2), 0);
  EXPECT_EQ(step, 0);
}

}  // namespace
