// The ratio report's bookkeeping: base names without run options, the
// median of repetitions, and pairs found by suffix whatever options the
// runs were registered with.
#include "bench/ratio_pairs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using bench_ratio::base_name;
using bench_ratio::ratio_pair;
using bench_ratio::time_table;

TEST(ratio_pairs, BaseNameDropsRunOptionsOnly) {
  struct name_case {
    const char* name;
    const char* want;
  } cases[] = {
      {"load/ours", "load/ours"},
      {"build/ours/iterations:2", "build/ours"},
      {"build/ours/iterations:2/repeats:5", "build/ours"},
      {"gcm_ours/1024/repeats:3/real_time", "gcm_ours/1024"},
      {"gcm_ours/1024/min_time:0.200/threads:1", "gcm_ours/1024"},
      {"load/ours/repeats:5_median", "load/ours"},
      {"load/ours_mean", "load/ours"},
      {"zlib_deflate_level/6_stddev", "zlib_deflate_level/6"},
      {"walk_100000/sqlite/manual_time", "walk_100000/sqlite"},
      // Arguments and names that merely contain an option word stay.
      {"zlib_deflate_level/1", "zlib_deflate_level/1"},
      {"iterations/ours", "iterations/ours"},
      {"x/repeats:", "x/repeats:"},
      {"", ""},
  };
  for (const name_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base_name(c.name), c.want);
  }
}

TEST(ratio_pairs, MedianOfRepetitions) {
  EXPECT_EQ(bench_ratio::median({}), 0);
  EXPECT_EQ(bench_ratio::median({4.23}), 4.23);
  EXPECT_EQ(bench_ratio::median({4.23, 2.52, 1.0}), 2.52);
  EXPECT_EQ(bench_ratio::median({3, 1, 4, 2}), 2.5);
}

// Repetitions of both sides: the ratio is of the medians, not of the last
// repetition of each.
TEST(ratio_pairs, RatioOfMediansAcrossRepetitions) {
  time_table t;
  for (double v : {2.0, 9.0, 3.0}) t.add_sample("load/ours/repeats:3", v);
  for (double v : {1.0, 1.0, 2.0}) t.add_sample("load/sqlite/repeats:3", v);
  double seconds = 0;
  size_t runs = 0;
  ASSERT_TRUE(t.time_of("load/ours", seconds, runs));
  EXPECT_EQ(seconds, 3.0);
  EXPECT_EQ(runs, 3u);
  EXPECT_EQ(t.ratio_line({"load/ours", "load/sqlite"}), "load/ours / load/sqlite = 3.00 (median of 3)");
}

TEST(ratio_pairs, PairsBySuffixMatchDespiteRunOptions) {
  time_table t;
  t.add_sample("build/ours/iterations:2", 4.0);
  t.add_sample("build/unordered_map/iterations:2", 2.0);
  t.add_sample("find/ours", 1.0);
  t.add_sample("find/unordered_map", 4.0);
  t.add_sample("lonely/ours", 1.0);
  const std::vector<ratio_pair> pairs = t.pairs_by_suffix("ours", "unordered_map");
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0].ours, "build/ours");
  EXPECT_EQ(pairs[0].reference, "build/unordered_map");
  EXPECT_EQ(t.ratio_line(pairs[0]), "build/ours / build/unordered_map = 2.00");
  EXPECT_EQ(t.ratio_line(pairs[1]), "find/ours / find/unordered_map = 0.25");
  EXPECT_EQ(t.ratio_line(pairs[2]), "") << "a side that did not run gives no line";
}

TEST(ratio_pairs, AggregateMedianStandsInForMissingRepetitionsAndLabelIsShown) {
  time_table t;
  t.add_median("decode/ours/repeats:5_median", 6.0);
  t.add_sample("decode/openssl", 2.0);
  EXPECT_EQ(t.ratio_line({"decode/ours", "decode/openssl", "same fields"}),
            "decode/ours / decode/openssl = 3.00  [same fields]");
  t.add_sample("zero/ours", 1.0);
  t.add_sample("zero/ref", 0.0);
  EXPECT_EQ(t.ratio_line({"zero/ours", "zero/ref"}), "") << "no division by a zero time";
}

}  // namespace
