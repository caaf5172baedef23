#include "server/codecs/codec_state.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "server/codecs/g729/g729a_channel.h"
#include "tests/server/codecs/codec_signals.h"

namespace {

using codec_signals::to_samples;
using codec_signals::to_str;
using samples_t = std::vector<int16_t>;

str bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return str(s.data(), static_cast<int32_t>(s.size()));
}

std::vector<int> byte_values(const str& s) {
  std::vector<int> out;
  for (int32_t i = 0; i < s.length(); ++i) out.push_back(s.at(i));
  return out;
}

str frame(int32_t samples, uint32_t seed = 1) { return to_str(codec_signals::speech_like(samples, seed)); }

struct CodecDispatch : ::testing::Test {
  codec_state state;
  void SetUp() override { init_codecs(); }
};

TEST_F(CodecDispatch, LinearFormatsAndTheInternalFormat) {
  const str payload = bytes({0x01, 0x02, 0xFF, 0xFE});
  EXPECT_EQ(codec_decode(state, codec_id_internal, payload, false), payload);
  EXPECT_EQ(codec_encode(state, codec_id_internal, payload), payload);
  const struct {
    int32_t* codec;
    samples_t decoded;
  } rows[] = {
      {&codec_id_l16, {258, -2}},
      {&codec_id_l16b, {258, -2}},
      {&codec_id_l16l, {513, -257}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(*r.codec);
    EXPECT_EQ(to_samples(codec_decode(state, *r.codec, payload, false)), r.decoded);
    EXPECT_EQ(codec_encode(state, *r.codec, to_str(r.decoded)), payload);
    EXPECT_TRUE(codec_decode(state, *r.codec, str(), false).empty());
    // An odd trailing byte is no sample, in either direction.
    EXPECT_EQ(codec_decode(state, *r.codec, bytes({1, 2, 3}), false).length(), 2);
    EXPECT_EQ(codec_encode(state, *r.codec, bytes({1, 2, 3})).length(), 2);
  }
}

TEST_F(CodecDispatch, G711AndTheIdsThatFallToUlaw) {
  EXPECT_EQ(to_samples(codec_decode(state, codec_id_pcma, bytes({0xD5}), false)), samples_t{8});
  EXPECT_EQ(byte_values(codec_encode(state, codec_id_pcma, to_str(samples_t{0}))), std::vector<int>{0xD5});
  const int32_t learnt = codec_id_of_name(str("x-unknown/8000"));
  for (int32_t codec : {codec_id_pcmu, codec_id_telephone_event, -1, learnt}) {
    SCOPED_TRACE(codec);
    EXPECT_EQ(to_samples(codec_decode(state, codec, bytes({0x00, 0x80, 0xFF}), false)),
              (samples_t{-32124, 32124, 0}));
    EXPECT_EQ(byte_values(codec_encode(state, codec, to_str(samples_t{0, 4, -4}))),
              (std::vector<int>{0xFF, 0xFE, 0x7E}));
  }
  EXPECT_TRUE(codec_decode(state, codec_id_cn, bytes({0x40, 0x01}), true).empty());
  EXPECT_TRUE(codec_encode(state, codec_id_cn, frame(80)).empty());
}

TEST_F(CodecDispatch, G726IsPackedInRfc3551OrderAndAal2Reversed) {
  const int32_t aal2 = codec_id_of_name(str("AAL2-G726-32/8000"));
  const struct {
    int32_t codec;
    int32_t first, second;  // codes of 0x12 in decoding order
  } rows[] = {{codec_id_g726, 2, 1}, {aal2, 1, 2}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.codec);
    codec_state fresh;
    g726_state reference;
    g726_init(reference);
    const samples_t expected{g726_decode(reference, r.first), g726_decode(reference, r.second)};
    EXPECT_EQ(to_samples(codec_decode(fresh, r.codec, bytes({0x12}), false)), expected);
    // Encoding puts the first sample's code where decoding reads it first.
    const str samples = frame(160, 4);
    codec_state a, b;
    const str payload = codec_encode(a, r.codec, samples);
    ASSERT_EQ(payload.length(), 80);
    g726_state coder;
    g726_init(coder);
    const samples_t in = to_samples(samples);
    const int32_t c0 = g726_encode(coder, in[0]), c1 = g726_encode(coder, in[1]);
    EXPECT_EQ(payload.at(0), r.codec == codec_id_g726 ? (c1 << 4 | c0) : (c0 << 4 | c1));
    EXPECT_EQ(codec_decode(b, r.codec, payload, false).length(), 320);
  }
}

TEST_F(CodecDispatch, G722GoesThroughItsCoder) {
  const str samples = frame(160, 8);
  const str payload = codec_encode(state, codec_id_g722, samples);
  ASSERT_EQ(payload.length(), 160);
  g722_state reference;
  g722_init(reference);
  const samples_t in = to_samples(samples);
  std::vector<uint8_t> expected(in.size());
  g722_encode(reference, static_cast<int32_t>(in.size()), in.data(), expected.data());
  EXPECT_EQ(std::vector<uint8_t>(payload.data(), payload.data() + payload.length()), expected);
  EXPECT_EQ(codec_decode(state, codec_id_g722, payload, false).length(), 320);
  EXPECT_TRUE(codec_decode(state, codec_id_g722, str(), false).empty());
}

// G.729 Annex A: whole 10-byte frames and 80-sample blocks only, each
// through the leg's own encoder or decoder record, which a reset starts
// afresh; reset_codec starts only the encoder afresh.
TEST_F(CodecDispatch, G729FramesGoThroughTheLegsOwnRecords) {
  const str samples = frame(170, 9);
  const str payload = codec_encode(state, codec_id_g729, samples);
  ASSERT_EQ(payload.length(), 20);  // two frames, 10 samples left over
  g729a_channel reference;
  g729a_init_channel(&reference);
  const samples_t in = to_samples(samples);
  uint8_t expected[20];
  g729a_encode_frame(&reference, in.data(), expected);
  g729a_encode_frame(&reference, in.data() + 80, expected + 10);
  EXPECT_EQ(std::vector<uint8_t>(payload.data(), payload.data() + 20), std::vector<uint8_t>(expected, expected + 20));

  const str received = payload + bytes({1, 2, 3, 4, 5});  // 25 bytes: the remainder is ignored
  const samples_t decoded = to_samples(codec_decode(state, codec_id_g729, received, false));
  ASSERT_EQ(decoded.size(), 160u);
  g729a_channel decoder;
  g729a_init_channel(&decoder);
  int16_t reference_out[160];
  g729a_decode_frame(&decoder, expected, reference_out);
  g729a_decode_frame(&decoder, expected + 10, reference_out + 80);
  EXPECT_EQ(decoded, samples_t(reference_out, reference_out + 160));
  EXPECT_TRUE(codec_decode(state, codec_id_g729, bytes({1, 2, 3}), false).empty());

  // The records carry history, so a second pass differs until a reset.
  state.reset_codec(codec_id_g729);
  EXPECT_EQ(codec_encode(state, codec_id_g729, samples), payload);
  EXPECT_NE(to_samples(codec_decode(state, codec_id_g729, payload, false)), decoded);
  state.reset();
  EXPECT_EQ(to_samples(codec_decode(state, codec_id_g729, payload, false)), decoded);
}

TEST_F(CodecDispatch, GsmFramesBlocksAndPendingSamples) {
  // Two 10-ms calls give one 33-byte frame.
  EXPECT_TRUE(codec_encode(state, codec_id_gsm, frame(80, 1)).empty());
  const str one = codec_encode(state, codec_id_gsm, frame(80, 2));
  ASSERT_EQ(one.length(), 33);
  const str two = codec_encode(state, codec_id_gsm, frame(320, 3));
  ASSERT_EQ(two.length(), 66);

  codec_state rx;
  EXPECT_EQ(codec_decode(rx, codec_id_gsm, one, false).length(), 160);
  EXPECT_EQ(codec_next_10ms(rx).length(), 160);
  EXPECT_TRUE(rx.decoder_pending.empty());
  EXPECT_TRUE(codec_next_10ms(rx).empty());
  EXPECT_EQ(codec_decode(rx, codec_id_gsm, two, true).length(), 640);
  EXPECT_TRUE(rx.decoder_pending.empty());
  // An empty payload only hands out what is pending.
  codec_decode(rx, codec_id_gsm, one, false);
  EXPECT_EQ(codec_decode(rx, codec_id_gsm, str(), true).length(), 160);

  // Lengths that are no multiple of 33 are WAV49 blocks of 65 bytes.
  const struct {
    int32_t length;
    int32_t samples;
  } rows[] = {{65, 320}, {66, 320}, {100, 320}, {130, 640}, {20, 0}};
  std::string block(130, '\0');
  std::mt19937 random(2);
  for (char& c : block) c = static_cast<char>(random());
  block.replace(0, 33, std::string(one.data(), 33));
  block.replace(33, 33, std::string(one.data(), 33));
  for (const auto& r : rows) {
    SCOPED_TRACE(r.length);
    codec_state s;
    EXPECT_EQ(codec_decode(s, codec_id_gsm, str(block.data(), r.length), true).length(), 2 * r.samples);
  }
}

TEST_F(CodecDispatch, GsmRoundTripKeepsTheSignal) {
  const samples_t source = codec_signals::speech_like(8000, 12);
  codec_state tx, rx;
  samples_t decoded;
  for (size_t at = 0; at < source.size(); at += 80) {
    const str payload = codec_encode(tx, codec_id_gsm, to_str(samples_t(source.begin() + static_cast<long>(at),
                                                                         source.begin() + static_cast<long>(at + 80))));
    if (payload.empty()) continue;
    const samples_t part = to_samples(codec_decode(rx, codec_id_gsm, payload, true));
    decoded.insert(decoded.end(), part.begin(), part.end());
  }
  ASSERT_EQ(decoded.size(), source.size());
  EXPECT_GT(codec_signals::snr_db(source, decoded, 10, 800), 3.0);
}

TEST_F(CodecDispatch, EncoderPendingIsDroppedByOtherCodecs) {
  EXPECT_TRUE(codec_encode(state, codec_id_gsm, frame(80)).empty());
  codec_encode(state, codec_id_g722, frame(80));  // keeps GSM's samples
  EXPECT_EQ(state.encoder_pending.length(), 160);
  codec_encode(state, codec_id_l16, str());  // no samples: nothing dropped
  EXPECT_EQ(state.encoder_pending.length(), 160);
  codec_encode(state, codec_id_pcmu, frame(80));
  EXPECT_TRUE(state.encoder_pending.empty());
  EXPECT_TRUE(codec_encode(state, codec_id_gsm, frame(80)).empty());
}

TEST_F(CodecDispatch, OpusThroughTheDispatch) {
  EXPECT_TRUE(codec_encode(state, codec_id_opus, frame(80, 5)).empty());
  const str packet = codec_encode(state, codec_id_opus, frame(80, 6));
  ASSERT_GE(packet.length(), 3);
  codec_state rx;
  EXPECT_EQ(codec_decode(rx, codec_id_opus, packet, false).length(), 160);
  EXPECT_EQ(codec_next_10ms(rx).length(), 160);
  EXPECT_TRUE(rx.decoder_pending.empty());
  EXPECT_EQ(codec_decode(rx, codec_id_opus, packet, true).length(), 320);
  // A rejected packet leaves nothing pending.
  codec_decode(rx, codec_id_opus, packet, false);
  EXPECT_TRUE(codec_decode(rx, codec_id_opus, bytes({0x03}), false).empty());
  rx.reset_codec(codec_id_opus);
  EXPECT_EQ(codec_decode(rx, codec_id_opus, packet, true).length(), 320);
}

TEST_F(CodecDispatch, ResetCopyAndAssignment) {
  codec_encode(state, codec_id_gsm, frame(80));
  codec_decode(state, codec_id_opus, str(), false);
  codec_encode(state, codec_id_g726, frame(160));
  codec_encode(state, codec_id_g722, frame(160));
  state.decoder_pending = frame(80);
  codec_state copy(state);
  EXPECT_TRUE(copy.encoder_pending.empty());
  EXPECT_TRUE(copy.decoder_pending.empty());
  EXPECT_EQ(copy.g726_encoder.yl, 34816);
  codec_state target;
  target = state;
  EXPECT_TRUE(target.decoder_pending.empty());
  state.reset_codec(codec_id_gsm);
  state.reset_codec(codec_id_g722);
  state.reset();
  EXPECT_TRUE(state.encoder_pending.empty());
  EXPECT_TRUE(state.decoder_pending.empty());
  EXPECT_EQ(state.g726_encoder.yl, 34816);
  EXPECT_EQ(state.g722.previous_input, 0);
  // After a reset the coders start over: the same input gives the same payload.
  codec_state fresh;
  const str input = frame(320, 9);
  for (int32_t codec : {codec_id_g726, codec_id_g722, codec_id_opus, codec_id_gsm})
    EXPECT_EQ(codec_encode(state, codec, input), codec_encode(fresh, codec, input)) << codec;
}

TEST_F(CodecDispatch, GarbagePayloadsOfEveryCodec) {
  std::mt19937 random(17);
  const int32_t codecs[] = {codec_id_internal, codec_id_pcmu, codec_id_pcma, codec_id_gsm, codec_id_g726,
                            codec_id_g722,     codec_id_opus, codec_id_cn,   codec_id_l16, codec_id_l16l,
                            codec_id_l16b,     codec_id_telephone_event, -1, 12345};
  for (int round = 0; round < 300; ++round) {
    std::string p(random() % 400, '\0');
    for (char& c : p) c = static_cast<char>(random());
    const str payload(p.data(), static_cast<int32_t>(p.size()));
    for (int32_t codec : codecs) {
      const bool all = random() & 1;
      const str out = codec_decode(state, codec, payload, all);
      // No codec makes more than 960 samples (Opus) or ten bytes per byte (GSM).
      EXPECT_LE(out.length(), std::max<int32_t>(2 * 960, 10 * payload.length()));
      while (!state.decoder_pending.empty()) codec_next_10ms(state);
      codec_encode(state, codec, payload);
    }
  }
}

}  // namespace
