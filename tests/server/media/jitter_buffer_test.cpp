#include "server/media/jitter_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server/call_port/call_port.h"
#include "server/codecs/codec_state.h"

namespace {

// Each packet's payload is one byte naming it, in the internal codec, which
// decodes to itself: the output spells the order of play.
str one(int seq) {
  const char c = static_cast<char>('a' + seq % 26);
  return str(&c, 1);
}

struct offer_case {
  const char* name;
  std::vector<int> offered;  // extended sequence numbers, in arrival order
  std::string played;        // letters of the packets played, in order
  bool gap;
  std::vector<int> left;     // entries still buffered
};

TEST(jitter_buffer, OrderingLossAndDuplicates) {
  const offer_case cases[] = {
      {"in order", {10, 11, 12}, "kl", false, {12}},
      {"swapped", {10, 12, 11}, "kl", false, {12}},
      {"repeat after play", {10, 11, 12, 11}, "kl", false, {12}},
      {"repeat while buffered", {10, 12, 12, 11}, "kl", false, {12}},
      {"one lost, fourth later gives up", {10, 12, 13, 14, 15}, "mno", true, {15}},
      {"late packet after the waiting one", {10, 9}, "", false, {10, 9}},
      {"late packet lands after entry 0", {10, 12, 9}, "", false, {10, 9, 12}},
      {"two lost", {10, 13, 14, 15, 16}, "nop", true, {16}},
  };
  for (const offer_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto leg = std::make_unique<call_port>();
    str out;
    bool gap = false;
    for (int seq : c.offered) run_through_jitter_buffer(*leg, seq, codec_id_internal, one(seq), false, out, gap);
    EXPECT_EQ(std::string(out.data(), static_cast<size_t>(out.length())), c.played);
    EXPECT_EQ(gap, c.gap);
    ASSERT_EQ(leg->jitter_count, static_cast<int32_t>(c.left.size()));
    for (size_t i = 0; i < c.left.size(); ++i) EXPECT_EQ(leg->jitter_entries[i].sequence, c.left[i]);
  }
}

TEST(jitter_buffer, ResetDropsWithoutPlaying) {
  auto leg = std::make_unique<call_port>();
  str out;
  bool gap = false;
  run_through_jitter_buffer(*leg, 10, codec_id_internal, one(10), false, out, gap);
  run_through_jitter_buffer(*leg, 12, codec_id_internal, one(12), false, out, gap);
  run_through_jitter_buffer(*leg, 500, codec_id_internal, one(500), true, out, gap);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(leg->jitter_count, 1);
  EXPECT_EQ(leg->jitter_played_count, 0);
  // After the reset a number played before is new again.
  run_through_jitter_buffer(*leg, 501, codec_id_internal, one(501), false, out, gap);
  EXPECT_EQ(out.length(), 1);
  EXPECT_FALSE(gap);
}

TEST(jitter_buffer, EventRendersOnlyWhatIsNew) {
  auto leg = std::make_unique<call_port>();
  leg->rfc4733_pt = 101;
  auto event = [](int duration) {
    const unsigned char p[4] = {5, 10, static_cast<unsigned char>(duration >> 8),
                                static_cast<unsigned char>(duration)};
    return str(p, 4);
  };
  const int durations[] = {160, 320, 400, 400};
  const int chunks[] = {2, 2, 1};  // bytes of 10 ms each, as packets play
  str out;
  bool gap = false;
  std::vector<int> rendered;
  for (int i = 0; i < 4; ++i) {
    const int32_t before = out.length();
    run_through_jitter_buffer(*leg, 20 + i, codec_id_telephone_event, event(durations[i]), false, out, gap);
    if (i > 0) rendered.push_back((out.length() - before) / 160);
  }
  EXPECT_EQ(rendered, std::vector<int>(chunks, chunks + 3));
  EXPECT_EQ(leg->dtmf_rendered, 400);
}

TEST(jitter_buffer, AudioCodecs) {
  for (const char* name : {"PCMU/8000", "PCMA/8000", "GSM/8000", "G726-32/8000", "G722/8000",
                           "G729/8000", "opus/48000", "L16/8000"})
    EXPECT_TRUE(is_audio_codec(codec_id_of_name(str(name)))) << name;
  EXPECT_TRUE(is_audio_codec(codec_id_internal));
  EXPECT_FALSE(is_audio_codec(codec_id_telephone_event));
  EXPECT_FALSE(is_audio_codec(codec_id_of_name(str("CN/8000"))));
  EXPECT_FALSE(is_audio_codec(-1));
}

}  // namespace
