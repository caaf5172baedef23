#include "server/codecs/g722.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/server/codecs/codec_signals.h"

// spandsp after the standard headers: it redefines some of their names.
#include <spandsp/telephony.h>
#include <spandsp/g722.h>

namespace {

using codec_signals::snr_db;
using samples_t = std::vector<int16_t>;

std::vector<uint8_t> encode(const samples_t& in) {
  g722_state s;
  g722_init(s);
  std::vector<uint8_t> out(in.size());
  g722_encode(s, static_cast<int32_t>(in.size()), in.data(), out.data());
  return out;
}

samples_t decode(const std::vector<uint8_t>& in) {
  g722_state s;
  g722_init(s);
  samples_t out(in.size());
  g722_decode(s, static_cast<int32_t>(in.size()), out.data(), in.data());
  return out;
}

// The 16-kHz 14-bit signal our encoder feeds to the standard coder: the
// mean of each two neighbours inserted before each sample.
samples_t upsampled(const samples_t& in) {
  samples_t out;
  int32_t previous = 0;
  for (int16_t s : in) {
    const int32_t x = s / 4;
    out.push_back(static_cast<int16_t>((previous + x) / 2));
    out.push_back(static_cast<int16_t>(x));
    previous = x;
  }
  return out;
}

TEST(G722, EncoderIsTheStandardCoderBitForBit) {
  // spandsp's 16-kHz coder fed the same 16-kHz signal gives the same octets.
  const samples_t source = codec_signals::speech_like(16000);
  const samples_t wide = upsampled(source);
  g722_encode_state_t* peer = g722_encode_init(nullptr, 64000, 0);
  std::vector<uint8_t> expected(source.size());
  ASSERT_EQ(g722_encode(peer, expected.data(), wide.data(), static_cast<int>(wide.size())),
            static_cast<int>(source.size()));
  g722_encode_free(peer);
  EXPECT_EQ(encode(source), expected);
}

TEST(G722, DecoderFollowsTheStandardDecoder) {
  // spandsp's 16-kHz decoder gives the 14-bit pairs; ours gives four times
  // their mean, so the two agree up to the bits each drops.
  const std::vector<uint8_t> octets = encode(codec_signals::speech_like(16000, 7));
  g722_decode_state_t* peer = g722_decode_init(nullptr, 64000, 0);
  samples_t pairs(2 * octets.size());
  ASSERT_EQ(g722_decode(peer, pairs.data(), octets.data(), static_cast<int>(octets.size())),
            static_cast<int>(pairs.size()));
  g722_decode_free(peer);
  const samples_t ours = decode(octets);
  for (size_t i = 0; i < ours.size(); ++i) {
    const int32_t expected = 2 * (pairs[2 * i] + pairs[2 * i + 1]);
    ASSERT_LE(std::abs(ours[i] - expected), 4) << i;
  }
}

TEST(G722, RoundTripsWithSpandspAtEightKilohertz) {
  const samples_t source = codec_signals::speech_like(16000, 3);
  // The mean-of-pairs interface costs a little at the top of the band.
  EXPECT_GT(snr_db(source, decode(encode(source))), 17.0);
  // spandsp's 8-kHz mode carries the lower band alone; both directions
  // still give the signal back.
  g722_decode_state_t* dec = g722_decode_init(nullptr, 64000, G722_SAMPLE_RATE_8000);
  const std::vector<uint8_t> ours = encode(source);
  samples_t theirs(ours.size());
  g722_decode(dec, theirs.data(), ours.data(), static_cast<int>(ours.size()));
  g722_decode_free(dec);
  EXPECT_GT(snr_db(source, theirs), 15.0);
  g722_encode_state_t* enc = g722_encode_init(nullptr, 64000, G722_SAMPLE_RATE_8000);
  std::vector<uint8_t> octets(source.size());
  g722_encode(enc, octets.data(), source.data(), static_cast<int>(source.size()));
  g722_encode_free(enc);
  EXPECT_GT(snr_db(source, decode(octets)), 10.0);
}

TEST(G722, RoundTripsWithFfmpeg) {
  if (!codec_signals::ffmpeg_available()) GTEST_SKIP() << "no ffmpeg";
  const samples_t source = codec_signals::speech_like(16000, 5);
  const std::string raw(reinterpret_cast<const char*>(source.data()), 2 * source.size());
  // ffmpeg's coder runs at 16 kHz: one octet per 8-kHz sample as ours.
  const std::string theirs = codec_signals::ffmpeg(raw, "-f s16le -ar 8000 -ac 1", "-ar 16000 -f g722");
  ASSERT_FALSE(theirs.empty());
  EXPECT_GT(snr_db(source, decode(std::vector<uint8_t>(theirs.begin(), theirs.end()))), 11.0);
  const std::vector<uint8_t> ours = encode(source);
  const std::string decoded = codec_signals::ffmpeg(std::string(ours.begin(), ours.end()), "-f g722",
                                                    "-f s16le -ar 8000 -ac 1");
  ASSERT_FALSE(decoded.empty());
  EXPECT_GT(snr_db(source, codec_signals::to_samples(decoded)), 11.0);
}

TEST(G722, InterfaceEdges) {
  g722_state s;
  g722_init(s);
  EXPECT_EQ(s.encoder_band[0].det, 32);
  EXPECT_EQ(s.encoder_band[1].det, 8);
  EXPECT_EQ(s.decoder_band[0].det, 32);
  EXPECT_EQ(s.decoder_band[1].det, 8);
  uint8_t guard[3] = {0xAA, 0xAA, 0xAA};
  g722_encode(s, 0, nullptr, guard);
  int16_t out_guard[2] = {0x55, 0x55};
  g722_decode(s, 0, out_guard, guard);
  EXPECT_EQ(guard[0], 0xAA);
  EXPECT_EQ(out_guard[0], 0x55);
  // -1 to -3 truncate to 0: the same octets and state as zeros.
  for (int16_t v : {-1, -2, -3}) {
    EXPECT_EQ(encode(samples_t(40, v)), encode(samples_t(40, 0))) << v;
  }
  EXPECT_NE(encode(samples_t(40, -4)), encode(samples_t(40, 0)));
  // The first sample is paired with the mean of 0 and itself.
  g722_state a;
  g722_init(a);
  const int16_t first = 4000;
  uint8_t octet = 0;
  g722_encode(a, 1, &first, &octet);
  EXPECT_EQ(a.previous_input, 1000);
  EXPECT_EQ(a.tx_delay[22], 500);
  EXPECT_EQ(a.tx_delay[23], 1000);
}

TEST(G722, GarbageDecodesWithinRange) {
  std::mt19937 random(13);
  g722_state s;
  g722_init(s);
  std::vector<uint8_t> octets(8000);
  samples_t out(octets.size());
  for (int round = 0; round < 20; ++round) {
    for (uint8_t& o : octets) o = static_cast<uint8_t>(random());
    g722_decode(s, static_cast<int32_t>(octets.size()), out.data(), octets.data());
  }
  // Full-scale square waves drive every saturation of the encoder.
  samples_t loud(8000);
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = (i / 3) % 2 ? 32767 : -32768;
  EXPECT_EQ(encode(loud).size(), loud.size());
}

}  // namespace
