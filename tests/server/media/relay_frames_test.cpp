#include "server/media/relay_frames.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct piece {
  int32_t offset, length;
  uint32_t ts;
  bool operator==(const piece& o) const { return offset == o.offset && length == o.length && ts == o.ts; }
};

std::vector<piece> cut(frame_codec codec, int32_t length) {
  std::vector<piece> out;
  cut_frames(codec, length, [&](frame_piece p) { out.push_back({p.offset, p.length, p.timestamp_delta}); });
  return out;
}

TEST(relay_frames, CodecNames) {
  EXPECT_EQ(frame_codec_of_name(str("PCMU/8000")), frame_codec::g711_g722);
  EXPECT_EQ(frame_codec_of_name(str("PCMA/8000")), frame_codec::g711_g722);
  EXPECT_EQ(frame_codec_of_name(str("G722/8000")), frame_codec::g711_g722);
  EXPECT_EQ(frame_codec_of_name(str("G726-32/8000")), frame_codec::g726);
  EXPECT_EQ(frame_codec_of_name(str("G729/8000")), frame_codec::g729);
  EXPECT_EQ(frame_codec_of_name(str("GSM/8000")), frame_codec::gsm);
  EXPECT_EQ(frame_codec_of_name(str("opus/48000")), frame_codec::opus);
  EXPECT_EQ(frame_codec_of_name(str("telephone-event/8000")), frame_codec::other);
  EXPECT_EQ(frame_codec_of_name(str()), frame_codec::other);
}

struct cut_case {
  const char* name;
  frame_codec codec;
  int32_t length;
  std::vector<piece> pieces;
};

TEST(relay_frames, PayloadsCutIntoTenMillisecondFrames) {
  const cut_case cases[] = {
      {"G.711 200 bytes: rest dropped", frame_codec::g711_g722, 200, {{0, 80, 0}, {80, 80, 80}}},
      {"G.711 160 bytes", frame_codec::g711_g722, 160, {{0, 80, 0}, {80, 80, 80}}},
      {"G.711 under one frame", frame_codec::g711_g722, 79, {}},
      {"G.726 80 bytes", frame_codec::g726, 80, {{0, 40, 0}, {40, 40, 80}}},
      {"G.729 25 bytes", frame_codec::g729, 25, {{0, 10, 0}, {10, 10, 80}}},
      {"GSM 130 bytes in 65-byte pairs",
       frame_codec::gsm,
       130,
       {{0, 65, 0}, {0, 0, 80}, {0, 0, 160}, {0, 0, 240}, {65, 65, 320}, {65, 0, 400}, {65, 0, 480}, {65, 0, 560}}},
      {"GSM 66 bytes", frame_codec::gsm, 66, {{0, 33, 0}, {0, 0, 80}, {33, 33, 160}, {33, 0, 240}}},
      {"GSM 40 bytes", frame_codec::gsm, 40, {{0, 33, 0}, {0, 0, 80}}},
      {"GSM empty", frame_codec::gsm, 0, {}},
      {"Opus whole", frame_codec::opus, 57, {{0, 57, 0}}},
      {"Opus empty", frame_codec::opus, 0, {}},
      {"other codec", frame_codec::other, 160, {}},
  };
  for (const cut_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cut(c.codec, c.length), c.pieces);
  }
}

}  // namespace
