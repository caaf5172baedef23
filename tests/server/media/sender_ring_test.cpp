#include "server/media/sender_ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct queue {
  int32_t read = 0;
  int32_t write = 0;
  str frames[sender_ring_entries];
  int32_t codecs[sender_ring_entries] = {};
  int32_t timestamps[sender_ring_entries] = {};

  std::vector<int32_t> stamps() const {
    std::vector<int32_t> out;
    for (int32_t i = read; i != write; i = ring_next(i)) out.push_back(timestamps[i]);
    return out;
  }
};

TEST(sender_ring, AppendStepsEightyAndDropsTheSixteenth) {
  queue q;
  q.timestamps[15] = 1000;  // the entry before index 0
  for (int i = 0; i < 16; ++i) ring_append(q, 8, str("f"));
  EXPECT_EQ(ring_count(q), 15);
  EXPECT_EQ(q.timestamps[0], 1080);
  EXPECT_EQ(q.timestamps[14], 1080 + 14 * 80);
}

struct insert_case {
  const char* name;
  std::vector<int32_t> inserted;
  std::vector<int32_t> order;
};

TEST(sender_ring, InsertKeepsTimeStampOrder) {
  const insert_case cases[] = {
      {"in order", {100, 180, 260}, {100, 180, 260}},
      {"older than the two newest", {100, 180, 260, 150}, {100, 150, 180, 260}},
      {"equal goes before", {100, 180, 180}, {100, 180, 180}},
      {"older than all", {100, 180, 20}, {20, 100, 180}},
      {"across a wrap", {2147483600, -2147483616 /* 2147483680 wrapped */, 2147483640},
       {2147483600, 2147483640, -2147483616}},
  };
  for (const insert_case& c : cases) {
    SCOPED_TRACE(c.name);
    queue q;
    q.read = q.write = 14;  // the ring wraps as it fills
    for (int32_t ts : c.inserted) ring_insert(q, 8, ts, str::str_int(ts));
    EXPECT_EQ(q.stamps(), c.order);
    // Frames move with their stamps.
    for (int32_t i = q.read; i != q.write; i = ring_next(i)) EXPECT_TRUE(q.frames[i] == str::str_int(q.timestamps[i]));
  }
}

TEST(sender_ring, TakeAndKeepNewest) {
  queue q;
  for (int i = 0; i < 6; ++i) ring_insert(q, i, 80 * i, str::str_int(i));
  ring_keep_newest(q, 2);
  EXPECT_EQ(ring_count(q), 2);
  int32_t codec = -1;
  EXPECT_TRUE(ring_take(q, codec) == str("4"));
  EXPECT_EQ(codec, 4);
  EXPECT_EQ(ring_count(q), 1);
  ring_keep_newest(q, 2);
  EXPECT_EQ(ring_count(q), 1);
}

}  // namespace
