#include "server/codecs/opus_handle.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/server/codecs/codec_signals.h"

namespace {

using codec_signals::to_samples;
using codec_signals::to_str;

struct OpusHandle : ::testing::Test {
  opus_handle handle;
  void SetUp() override { opus_handle_create(handle); }
  void TearDown() override { opus_handle_release(handle); }
  str encode(int32_t samples, int16_t value = 1000) {
    return opus_handle_encode(handle, to_str(std::vector<int16_t>(static_cast<size_t>(samples), value)));
  }
};

TEST_F(OpusHandle, CollectsTwentyMillisecondsPerFrame) {
  EXPECT_TRUE(encode(80).empty());
  const str frame = encode(80);
  EXPECT_GE(frame.length(), 3);
  EXPECT_EQ(opus_frame_samples(frame), 160);
  // 400 samples give one frame and keep 240: enough for one more frame,
  // then 80 are left, and 80 more make the next.
  EXPECT_GE(encode(400).length(), 3);
  EXPECT_GE(encode(0).length(), 3);
  EXPECT_TRUE(encode(0).empty());
  EXPECT_GE(encode(80).length(), 3);
  EXPECT_TRUE(encode(0).empty());
}

TEST_F(OpusHandle, RoundTripKeepsTheSignal) {
  const std::vector<int16_t> source = codec_signals::speech_like(16000, 21);
  std::vector<int16_t> decoded;
  for (size_t at = 0; at < source.size(); at += 80) {
    const str payload = opus_handle_encode(handle, to_str(std::vector<int16_t>(source.begin() + static_cast<long>(at),
                                                                               source.begin() + static_cast<long>(at + 80))));
    if (payload.empty()) continue;
    const std::vector<int16_t> part = to_samples(opus_handle_decode(handle, payload));
    ASSERT_EQ(part.size(), 160u);
    decoded.insert(decoded.end(), part.begin(), part.end());
  }
  ASSERT_EQ(decoded.size(), source.size());
  // Complexity 1 at 8 kHz is a lossy coder: the waveform stays recognisable.
  EXPECT_GT(codec_signals::snr_db(source, decoded, 200, 1600), 3.0);
}

TEST_F(OpusHandle, PacketDurationsAndRejectedPackets) {
  // TOC bytes: config 1 (SILK NB 20 ms), 0 (10 ms), 3 (60 ms), 16 (CELT NB 2.5 ms).
  const struct {
    unsigned char toc;
    int32_t samples;
  } rows[] = {{1 << 3, 160}, {0 << 3, 80}, {3 << 3, 480}, {16 << 3, 20}, {19 << 3, 160}};
  for (const auto& r : rows) {
    const unsigned char packet[3] = {r.toc, 0, 0};
    EXPECT_EQ(opus_frame_samples(str(packet, 3)), r.samples) << int(r.toc);
  }
  EXPECT_EQ(opus_frame_samples(str()), 0);
  // Code 3 with no frame count byte is invalid.
  const unsigned char bad[1] = {0x03};
  EXPECT_TRUE(opus_handle_decode(handle, str(bad, 1)).empty());
  EXPECT_TRUE(opus_handle_decode(handle, str()).empty());
}

TEST_F(OpusHandle, GarbagePacketsNeverCrash) {
  std::mt19937 random(3);
  for (int i = 0; i < 2000; ++i) {
    std::string p(1 + random() % 300, '\0');
    for (char& c : p) c = static_cast<char>(random());
    const str out = opus_handle_decode(handle, str(p.data(), static_cast<int32_t>(p.size())));
    EXPECT_LE(out.length(), 2 * 960);
    opus_frame_samples(str(p.data(), static_cast<int32_t>(p.size())));
  }
  opus_handle_reset_decoder(handle);
  opus_handle_reinit(handle);
  EXPECT_TRUE(encode(80).empty());
}

}  // namespace
