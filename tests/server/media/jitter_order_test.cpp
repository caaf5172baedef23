#include "server/media/jitter_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct entry {
  int32_t sequence = 0;
  int32_t codec = 0;
  str payload;
};

// The four fields as a leg holds them; playing appends the entry's letter.
struct buffer {
  entry jitter_entries[jitter_slots];
  int32_t jitter_count = 0;
  int32_t jitter_played[jitter_slots] = {};
  int32_t jitter_played_count = 0;
  std::string played;

  void offer(int32_t seq, bool reset, bool& gap) {
    const char letter = static_cast<char>('a' + seq % 26);
    jitter_offer(*this, seq, 0, str(&letter, 1), reset, gap, [this] {
      played.append(jitter_entries[0].payload.data(), static_cast<size_t>(jitter_entries[0].payload.length()));
      jitter_note_played(*this, jitter_entries[0].sequence);
      jitter_drop_first(*this);
    });
  }
  std::vector<int> left() const {
    std::vector<int> out;
    for (int32_t i = 0; i < jitter_count; ++i) out.push_back(jitter_entries[i].sequence);
    return out;
  }
};

struct offer_case {
  const char* name;
  std::vector<int> offered;  // extended sequence numbers in arrival order
  std::string played;        // letters of the packets played, in order
  bool gap;
  std::vector<int> left;     // entries still buffered
};

TEST(jitter_order, OrderingLossAndDuplicates) {
  const offer_case cases[] = {
      {"in order", {10, 11, 12}, "kl", false, {12}},
      {"swapped", {10, 12, 11}, "kl", false, {12}},
      {"repeat after play", {10, 11, 12, 11}, "kl", false, {12}},
      {"repeat while buffered", {10, 12, 12, 11}, "kl", false, {12}},
      {"one lost, the fourth later gives up", {10, 12, 13, 14, 15}, "mno", true, {15}},
      {"two lost", {10, 13, 14, 15, 16}, "nop", true, {16}},
      {"late packet after the waiting one", {10, 9}, "", false, {10, 9}},
      {"late packet lands after entry 0", {10, 12, 9}, "", false, {10, 9, 12}},
      {"across a wrap of the 16-bit number", {65535, 65536, 65537}, "pq", false, {65537}},
      {"played list keeps four", {1, 2, 3, 4, 5, 6, 1, 2}, "bcdef", false, {6, 1}},
  };
  for (const offer_case& c : cases) {
    SCOPED_TRACE(c.name);
    buffer b;
    bool gap = false;
    for (int seq : c.offered) b.offer(seq, false, gap);
    EXPECT_EQ(b.played, c.played);
    EXPECT_EQ(gap, c.gap);
    EXPECT_EQ(b.left(), c.left);
  }
}

TEST(jitter_order, ResetDropsWithoutPlaying) {
  buffer b;
  bool gap = false;
  b.offer(10, false, gap);
  b.offer(12, false, gap);
  b.offer(500, true, gap);
  EXPECT_EQ(b.played, "");
  EXPECT_EQ(b.left(), std::vector<int>{500});
  EXPECT_EQ(b.jitter_played_count, 0);
  b.offer(501, false, gap);
  EXPECT_EQ(b.played.size(), 1u);
  EXPECT_FALSE(gap);
}

}  // namespace
