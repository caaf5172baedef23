// The in-band DTMF detector: what each 20 ms block is heard as, the
// debounce over three blocks, blocks across feeds, the gain from the
// setting with its 16-bit hold at any gain, and keys in tones made by sox.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "server/media/dtmf_detector.h"
#include "tests/server/media/sox_keys.h"
#include "tests/support/python_peer.h"
#include "tests/support/server_settings.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// Frequencies of a block's signal by the character it stands for: a key,
// "F" the fax calling tone, " " silence, "r" two rows, "c" two columns,
// "f" the fax tone with a row.
std::vector<double> frequencies_of(char c) {
  static const double rows[] = {697, 770, 852, 941};
  static const double columns[] = {1209, 1336, 1477, 1633};
  static const char keys[] = "123A456B789C*0#D";
  for (int i = 0; i < 16; ++i)
    if (keys[i] == c) return {rows[i / 4], columns[i % 4]};
  switch (c) {
    case 'F': return {1100};
    case 'r': return {697, 852};
    case 'c': return {1209, 1477};
    case 'f': return {1100, 697};
    default: return {};
  }
}

// 20 ms per character of the sum of its sines, each of the amplitude, the
// phase running on across blocks.
str signal(const std::string& blocks, double amplitude = 6000) {
  str pcm;
  int n = 0;
  for (char c : blocks) {
    const std::vector<double> f = frequencies_of(c);
    for (int i = 0; i < dtmf_detector::block_samples; ++i, ++n) {
      double v = 0;
      for (double hz : f) v += amplitude * std::sin(2 * pi * hz * n / 8000.0);
      const int16_t s = static_cast<int16_t>(std::lround(v));
      pcm += str(&s, 2);
    }
  }
  return pcm;
}

std::string text(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

class dtmf_detector_test : public ::testing::Test {
 protected:
  void SetUp() override { use_gain("256"); }
  void TearDown() override { use_gain("512"); }
  static void use_gain(const char* value) {
    set_server_setting(reg_dtmf_gain, str(value));
    dtmf_detector_forget_gain();
  }
  dtmf_detector d;
};

TEST_F(dtmf_detector_test, BlocksAreHeardAsKeysFaxToneSilenceOrNothing) {
  for (char key : std::string("0123456789*#ABCD")) {
    SCOPED_TRACE(key);
    d.reset();
    d.feed(signal(std::string(3, key)));
    EXPECT_EQ(d.steady_key(), key);
  }
  struct row {
    char block;
    char heard;
  } rows[] = {{'F', 'F'}, {' ', ' '}, {'r', '?'}, {'c', '?'}, {'f', '?'}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.block);
    d.reset();
    d.feed(signal(std::string(3, r.block)));
    EXPECT_EQ(d.steady_key(), r.heard);
  }
}

// Two equal blocks after a different one are collected, whatever they are;
// the history starts as "???".
TEST_F(dtmf_detector_test, DebounceCollectsTheSecondOfEqualBlocks) {
  struct row {
    std::string blocks;
    std::string keys;
    char steady;
  } rows[] = {
      {"55555  ", "5 ", '?'},   // a held key, then silence
      {"  7  ", "  ", '?'},     // a key in one block only is never collected
      {"5555   ", "5 ", ' '},
      {"77", "7", '?'},         // collected at the second block
      {"777", "7", '7'},
      {"77 ", "7", '?'},
      {"1122*#*#", "12", '?'},  // a key every block: nothing
      {"FF", "F", '?'},
      {"  rr", " ?", '?'},      // "?" too once something else came before
      {"rr", "", '?'},          // but not right after reset
      {"14##D", "#", '?'},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.blocks);
    d.reset();
    d.feed(signal(r.blocks));
    EXPECT_EQ(text(d.keys), r.keys);
    EXPECT_EQ(d.steady_key(), r.steady);
    EXPECT_EQ(d.fill, 0);
  }
}

TEST_F(dtmf_detector_test, BlocksStraddleFeedsAndAnOddByteIsIgnored) {
  const str pcm = signal("999");
  d.feed(pcm.left(2 * 159));
  EXPECT_EQ(d.fill, 159);
  EXPECT_EQ(d.history[2], '?');
  d.feed(pcm.substr(2 * 159, 2));  // the 160th sample finishes the block
  EXPECT_EQ(d.fill, 0);
  EXPECT_EQ(d.history[2], '9');
  EXPECT_TRUE(d.keys.empty());
  // The second block in pieces of 7 bytes: each odd byte is dropped, so the
  // feeds carry 3 samples each and the block needs 54 of them.
  int32_t at = 2 * 160;
  int feeds = 0;
  while (d.history[1] != '9') {
    str piece = pcm.substr(at, 6) + str("\x7f", 1);
    d.feed(piece);
    at += 6;
    ++feeds;
    ASSERT_LT(feeds, 60);
  }
  EXPECT_EQ(feeds, 54);  // 54 x 3 = 162: the block finished two samples into the last feed
  EXPECT_EQ(d.fill, 2);
  EXPECT_EQ(text(d.keys), "9");
  d.feed(str());
  EXPECT_EQ(d.fill, 2);
}

// Below an output of 50 from the strongest filter a block is silence,
// whatever it holds; from 50 on the weak 1100 Hz tone is the fax tone.
TEST_F(dtmf_detector_test, StrongestOutputBelowFiftyIsSilence) {
  bool below = false, above = false;
  for (int amplitude = 3000; amplitude < 5000; amplitude += 10) {
    d.reset();
    const str pcm = signal("F", amplitude);
    for (int i = 0; i < dtmf_detector::block_samples; ++i) {
      int16_t s;
      std::memcpy(&s, pcm.data() + 2 * i, 2);
      d.samples[i] = s;
    }
    const char c = d.classify();
    int32_t strongest = 0;
    for (int32_t e : d.energies) strongest = std::max(strongest, e);
    EXPECT_EQ(c, strongest < 50 ? ' ' : 'F') << amplitude << " " << strongest;
    below |= strongest >= 40 && strongest < 50;
    above |= strongest >= 50 && strongest < 60;
  }
  EXPECT_TRUE(below && above);
}

TEST_F(dtmf_detector_test, GainComesFromTheSettingAndStaysOnceNotZero) {
  // 0 or text without digits: every sample scales to 0, every block is
  // silence, and the setting is read again at the next feed.
  for (const char* none : {"0", "loud", ""}) {
    SCOPED_TRACE(none);
    use_gain(none);
    d.reset();
    d.feed(signal("333"));
    EXPECT_EQ(d.steady_key(), ' ');
  }
  set_server_setting(reg_dtmf_gain, str("256"));
  d.reset();
  d.feed(signal("333"));
  EXPECT_EQ(d.steady_key(), '3');
  // Kept from now on: a later 0 changes nothing.
  set_server_setting(reg_dtmf_gain, str("0"));
  d.feed(signal("444"));
  EXPECT_EQ(d.steady_key(), '4');
  // A weak tone needs the gain: at unity it is silence.
  use_gain("256");
  d.reset();
  d.feed(signal("888", 3000));
  EXPECT_EQ(d.steady_key(), ' ');
  use_gain("1024");
  d.reset();
  d.feed(signal("888", 3000));
  EXPECT_EQ(d.steady_key(), '8');
}

// The filter bank as written for 32-bit words, in 64 bits, on samples
// scaled and held to the 16-bit range: what the detector must give.
void reference_energies(const str& pcm, int64_t gain, int64_t out[9]) {
  static const int64_t c[9] = {55959, 53913, 51403, 48438, 42562, 38145, 32649, 26169, 18630};
  for (int f = 0; f < 9; ++f) {
    int64_t s1 = 0, s2 = 0;
    for (int i = 0; i < 160; ++i) {
      int16_t raw;
      std::memcpy(&raw, pcm.data() + 2 * i, 2);
      int64_t x = raw * gain / 256;
      x = std::min<int64_t>(32767, std::max<int64_t>(-32768, x));
      const int64_t t = x + ((c[f] * (s1 >> 8)) >> 7) - s2;
      s2 = s1;
      s1 = t;
    }
    const int64_t a = s1 >> 8, b = s2 >> 8;
    out[f] = ((a * a) >> 15) + ((b * b) >> 15) - ((((a * b) >> 15) * c[f]) >> 15);
  }
}

// A full-scale block at any gain stays within the arithmetic: the scaled
// samples are held to 16 bits and the outputs are those of the filter on
// the held samples. Without the hold a gain of 512 on full scale already
// takes the 697 Hz product c * (s1 >> 8) past 2^31.
TEST_F(dtmf_detector_test, FullScaleAtAnyGainNeverOverflows) {
  // Square waves at full scale on each filter's frequency, in step with the
  // filter (the input that grows its state most), and a full-scale key.
  std::vector<str> blocks;
  for (double hz : {697.0, 770.0, 852.0, 941.0, 1100.0, 1209.0, 1336.0, 1477.0, 1633.0}) {
    str square;
    for (int i = 0; i < 160; ++i) {
      const int16_t s = std::sin(2 * pi * hz * (160 - i) / 8000.0) >= 0 ? 32767 : -32768;
      square += str(&s, 2);
    }
    blocks.push_back(square);
  }
  blocks.push_back(signal("1", 16383));
  struct row {
    const char* gain;
    int64_t value;
  } gains[] = {{"256", 256},        {"512", 512},           {"65536", 65536},
               {"2147483647", 2147483647LL}, {"-256", -256}, {"-2147483648", -2147483648LL}};
  for (const row& g : gains) {
    for (size_t b = 0; b < blocks.size(); ++b) {
      SCOPED_TRACE(std::string(g.gain) + " block " + std::to_string(b));
      use_gain(g.gain);
      d.reset();
      d.feed(blocks[b]);
      int64_t expected[9];
      reference_energies(blocks[b], g.value, expected);
      for (int f = 0; f < 9; ++f) EXPECT_EQ(d.energies[f], expected[f]) << f;
    }
  }
  // Clipped by the gain, the key is still the key.
  use_gain("512");
  d.reset();
  d.feed(signal("666", 16383));
  EXPECT_EQ(d.steady_key(), '6');
}

// The keys of a run of collected characters, as the media dispatch takes them.
std::string keys_only(const str& collected) {
  std::string out;
  for (char c : text(collected))
    if (c != ' ' && c != '?') out.push_back(c);
  return out;
}

// sox makes each key as two sines mixed into one channel, 100 ms of tone
// and 100 ms of pause, at a level, over a noise floor or after a shift of
// the start by part of a block: every key is collected once, in order.
TEST_F(dtmf_detector_test, KeysInToneMadeBySox) {
  if (!python_peer::on_path("sox")) GTEST_SKIP() << "sox is not installed";
  temp_dir dir("dtmf_sox");
  const std::string keys = "159*0#2468D";
  struct row {
    const char* name;
    const char* level;    // gain effect on the tones, dB
    const char* noise;    // amplitude of white noise mixed in; empty none
    int offset_samples;   // silence before the first key
  } rows[] = {
      {"plain", "-6", "", 0},
      {"quiet", "-15", "", 0},
      {"noisy", "-6", "0.05", 0},
      {"shifted", "-6", "", 77},
  };
  use_gain("512");  // as shipped
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string input = sox_keys::key_tones(dir, keys, r.level);
    if (r.noise[0] != 0)
      input = sox_keys::mixed_with(dir, input, std::string("whitenoise vol ") + r.noise, keys.size() * 0.2, "noisy");
    const std::string pcm = file_text(input);
    ASSERT_GE(pcm.size(), keys.size() * 3200) << "sox made no audio";
    d.reset();
    d.feed(str::str_repeat('\0', 2 * r.offset_samples));
    // In packets of 20 ms as the receive path hands them over.
    for (size_t at = 0; at < pcm.size(); at += 320)
      d.feed(str(pcm.data() + at, static_cast<int32_t>(std::min<size_t>(320, pcm.size() - at))));
    EXPECT_EQ(keys_only(d.keys), keys);
  }
}

}  // namespace
