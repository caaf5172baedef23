#include "server/codecs/g726.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/server/codecs/codec_signals.h"

// spandsp after the standard headers: it redefines some of their names.
#include <spandsp/telephony.h>
#include <spandsp/bitstream.h>
#include <spandsp/g726.h>

namespace {

using codec_signals::snr_db;
using samples_t = std::vector<int16_t>;

std::vector<uint8_t> codes_of(const samples_t& in) {
  g726_state s;
  g726_init(s);
  std::vector<uint8_t> out;
  for (int16_t v : in) out.push_back(static_cast<uint8_t>(g726_encode(s, v)));
  return out;
}

samples_t decode_codes(const std::vector<uint8_t>& codes) {
  g726_state s;
  g726_init(s);
  samples_t out;
  for (uint8_t c : codes) out.push_back(g726_decode(s, c));
  return out;
}

TEST(G726, CodesAndSamplesEqualSpandsp) {
  const samples_t source = codec_signals::speech_like(16000, 11);
  g726_state_t* enc = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
  std::vector<uint8_t> theirs(source.size());
  ASSERT_EQ(g726_encode(enc, theirs.data(), source.data(), static_cast<int>(source.size())),
            static_cast<int>(source.size()));
  g726_free(enc);
  const std::vector<uint8_t> ours = codes_of(source);
  ASSERT_EQ(ours, theirs);
  g726_state_t* dec = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
  samples_t expected(ours.size());
  g726_decode(dec, expected.data(), ours.data(), static_cast<int>(ours.size()));
  g726_free(dec);
  EXPECT_EQ(decode_codes(ours), expected);
  EXPECT_GT(snr_db(source, expected, 0), 18.0);
}

TEST(G726, RandomCodesDecodeLikeSpandsp) {
  std::mt19937 random(5);
  std::vector<uint8_t> codes(20000);
  for (uint8_t& c : codes) c = static_cast<uint8_t>(random() & 15);
  g726_state_t* dec = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
  samples_t expected(codes.size());
  g726_decode(dec, expected.data(), codes.data(), static_cast<int>(codes.size()));
  g726_free(dec);
  const samples_t ours = decode_codes(codes);
  for (size_t i = 0; i < ours.size(); ++i) {
    // Ours limits the reconstructed signal to 14 bits before scaling, where
    // spandsp's 16-bit result wraps; elsewhere the two agree.
    ASSERT_EQ(ours[i] % 4, 0);
    if (ours[i] != -32768 && ours[i] != 32764) ASSERT_EQ(ours[i], expected[i]) << i;
  }
}

TEST(G726, RoundTripsWithFfmpeg) {
  if (!codec_signals::ffmpeg_available()) GTEST_SKIP() << "no ffmpeg";
  const samples_t source = codec_signals::speech_like(16000, 9);
  const std::string raw(reinterpret_cast<const char*>(source.data()), 2 * source.size());
  // g726le is the RFC 3551 packing: the first code in the low four bits.
  const std::string packed = codec_signals::ffmpeg(raw, "-f s16le -ar 8000 -ac 1", "-c:a g726le -b:a 32k -f g726le");
  ASSERT_EQ(packed.size(), source.size() / 2);
  std::vector<uint8_t> codes;
  for (unsigned char b : packed) {
    codes.push_back(b & 15);
    codes.push_back(b >> 4);
  }
  EXPECT_GT(snr_db(source, decode_codes(codes), 0), 18.0);
  const std::vector<uint8_t> ours = codes_of(source);
  std::string bytes;
  for (size_t i = 0; i + 1 < ours.size(); i += 2) bytes.push_back(static_cast<char>(ours[i] | ours[i + 1] << 4));
  const std::string decoded =
      codec_signals::ffmpeg(bytes, "-f g726le -code_size 4 -sample_rate 8000", "-f s16le -ar 8000 -ac 1");
  EXPECT_GT(snr_db(source, codec_signals::to_samples(decoded), 0), 18.0);
}

TEST(G726, Edges) {
  g726_state a, b;
  g726_init(a);
  g726_init(b);
  EXPECT_EQ(a.code_length, 4);
  EXPECT_EQ(a.yl, 34816);
  EXPECT_EQ(a.yu, 544);
  EXPECT_EQ(a.dq[0], 32);
  EXPECT_EQ(a.sr1, 32);
  // Bits above the fourth are ignored.
  for (int32_t code = 0; code < 256; ++code) {
    const int16_t x = g726_decode(a, code);
    const int16_t y = g726_decode(b, code & 15);
    ASSERT_EQ(x, y) << code;
  }
  // -1 to -4 are all -1 in the 14-bit domain.
  for (int16_t v : {-1, -2, -3}) EXPECT_EQ(codes_of(samples_t(50, v)), codes_of(samples_t(50, -4))) << v;
}

}  // namespace
