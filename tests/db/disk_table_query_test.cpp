// Disk table queries: selections, counts, deletions by condition, lookups,
// and walks, each of which is its caller's own.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/disk_table.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

std::string text(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

class DiskTableQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.create("disk_query"));
    ASSERT_TRUE(dir.enter());
    t.add_column("day", true);
    t.add_column("user", true);
    t.add_column("kind", true);
    t.add_column("note", false);
    t.read("cdr");
  }

  // Rows with the given ids, the ids between them left out.
  void make_rows(const std::vector<int32_t>& wanted) {
    for (int32_t id : wanted) {
      t.next_id = id;
      ASSERT_EQ(t.create_row(true), id);
    }
  }

  void put(int32_t id, const char* day, const char* user, const char* kind) {
    t.set(id, "day", day, false);
    t.set(id, "user", user, false);
    t.set(id, "kind", kind, true);
  }

  // Every id of a walk from its start.
  std::vector<int32_t> walk_forward(int32_t id, disk_walk& w) {
    std::vector<int32_t> out;
    for (; id != 0; id = t.next(w, id)) out.push_back(id);
    return out;
  }

  temp_dir dir;
  disk_table t;
};

TEST_F(DiskTableQueryTest, WalksOverAllRowsBothWays) {
  disk_walk w;
  EXPECT_EQ(t.first(w), 0);
  EXPECT_EQ(t.last(w), 0);
  EXPECT_EQ(t.next(w, 0), 0);
  make_rows({3, 8, 20});
  EXPECT_EQ(t.last(w), 20);
  EXPECT_EQ(t.prev(w, 20), 8);
  EXPECT_EQ(t.prev(w, 8), 3);
  EXPECT_EQ(t.prev(w, 3), 0);
  EXPECT_EQ(t.first(w), 3);
  EXPECT_EQ(t.next(w, 3), 8);
  EXPECT_EQ(t.next(w, 8), 20);
  EXPECT_EQ(t.next(w, 20), 0);
  // An id that is no row and not where the walk stands ends it.
  EXPECT_EQ(t.first(w), 3);
  EXPECT_EQ(t.next(w, 5), 0);
  // A row created behind the position is met.
  EXPECT_EQ(t.first(w), 3);
  int32_t fresh = t.create_row(false);
  EXPECT_EQ(walk_forward(t.next(w, 3), w), (std::vector<int32_t>{8, 20, fresh}));
}

TEST_F(DiskTableQueryTest, WalksOfTwoCallersDoNotDisturbEachOther) {
  make_rows({1, 2, 3, 4, 5});
  put(4, "d1", "u", "v");
  put(5, "d1", "u", "v");
  disk_walk all;
  disk_walk some;
  EXPECT_EQ(t.first(all), 1);
  EXPECT_EQ(t.first_where(some, "kind", "v"), 4);
  EXPECT_EQ(t.next(all, 1), 2);
  EXPECT_EQ(t.next_where(some, 4, "kind"), 5);
  EXPECT_EQ(t.next(all, 2), 3);
  EXPECT_EQ(t.next_where(some, 5, "kind"), 0);
  EXPECT_EQ(t.next(all, 3), 4);
  // A walk started inside another caller's loop leaves that loop alone.
  std::vector<int32_t> outer;
  for (int32_t id = t.first(all); id != 0; id = t.next(all, id)) {
    outer.push_back(id);
    disk_walk inner;
    for (int32_t j = t.last(inner); j != 0; j = t.prev(inner, j)) {
    }
  }
  EXPECT_EQ(outer, (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(DiskTableQueryTest, WalksGoOnWhenTheirRowIsDeleted) {
  // 300 is the only row of its block of the id sets.
  make_rows({100, 300, 700, 701});
  disk_walk w;
  std::vector<int32_t> seen;
  for (int32_t id = t.first(w); id != 0; id = t.next(w, id)) {
    seen.push_back(id);
    t.delete_row(id);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{100, 300, 700, 701}));
  EXPECT_EQ(t.row_count(), 0u);

  make_rows({800, 1100, 1500});
  seen.clear();
  for (int32_t id = t.last(w); id != 0; id = t.prev(w, id)) {
    seen.push_back(id);
    t.delete_row(id);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{1500, 1100, 800}));

  // A selection passes over rows deleted after it was made.
  make_rows({1600, 1601, 1602, 1603});
  for (int32_t id : {1600, 1601, 1602, 1603}) put(id, "d", "u", "k");
  disk_walk sel;
  EXPECT_EQ(t.first_where(sel, "kind", "k"), 1600);
  t.delete_row(1601);
  t.delete_row(1600);
  EXPECT_EQ(t.next_where(sel, 1600, "kind"), 1602);
  t.delete_row(1603);
  EXPECT_EQ(t.next_where(sel, 1602, "kind"), 0);
  EXPECT_EQ(t.last_where(sel, "kind", "k"), 1602);
  t.delete_row(1602);
  EXPECT_EQ(t.prev_where(sel, 1602, "kind"), 0);
}

TEST_F(DiskTableQueryTest, WalksReadIndexedCellsWhileRowsComeAndGo) {
  make_rows({1, 2, 3, 4, 5, 6});
  const char* days[] = {"", "d1", "d2", "d3", "d4", "d5", "d6"};
  for (int32_t id = 1; id <= 6; ++id) t.set(id, "day", days[id], true);
  disk_walk w;
  std::string forward;
  for (int32_t id = t.first(w); id != 0; id = t.next(w, id)) {
    forward += text(t.get(id, "day"));
    if (id == 2) t.delete_row(3);             // the next row goes
    if (id == 4) t.set(5, "day", "D5", true);  // the next row changes
  }
  EXPECT_EQ(forward, "d1d2d4D5d6");
  std::string back;
  for (int32_t id = t.last(w); id != 0; id = t.prev(w, id)) {
    back += text(t.get(id, "day"));
    if (id == 5) t.delete_row(4);
  }
  EXPECT_EQ(back, "d6D5d2d1");
  EXPECT_EQ(text(t.get(4, "day")), "");
  EXPECT_EQ(text(t.get(3, "day")), "");
  int32_t fresh = t.create_row(false);
  EXPECT_EQ(text(t.get(fresh, "day")), "");
  EXPECT_EQ(text(t.get(6, "day")), "d6");
}

TEST_F(DiskTableQueryTest, SelectionsCountsAndTheirFailures) {
  log_capture log(9);
  make_rows({1, 4, 9, 12, 15});
  put(1, "mon", "ann", "in");
  put(4, "mon", "bob", "out");
  put(9, "mon", "bob", "out");
  put(12, "tue", "bob", "out");
  put(15, "tue", "ann", "in");
  t.set(15, "note", "x", true);
  log.reset();

  EXPECT_EQ(text(t.select("user", "bob").to_json()), "[4,9,12]");
  EXPECT_EQ(t.count("user", "bob"), 3);
  EXPECT_EQ(text(t.select2("day", "mon", "user", "bob").to_json()), "[4,9]");
  EXPECT_EQ(t.count2("kind", "out", "day", "mon"), 2);
  EXPECT_EQ(text(t.select3("day", "tue", "user", "ann", "kind", "in").to_json()), "[15]");
  EXPECT_EQ(t.count3("day", "mon", "user", "bob", "kind", "out"), 2);
  EXPECT_EQ(t.find("user", "bob"), 4);
  EXPECT_EQ(t.find2("user", "bob", "day", "tue"), 12);
  EXPECT_EQ(t.find3("user", "ann", "day", "tue", "kind", "in"), 15);
  EXPECT_EQ(t.find3("user", "ann", "day", "tue", "kind", "out"), 0);
  EXPECT_EQ(t.size(), 5);
  EXPECT_EQ(text(t.row_ids().to_json()), "[1,4,9,12,15]");
  EXPECT_EQ(log.count(), 0u);

  // A column without an index, or a value nobody holds: empty, silently.
  EXPECT_TRUE(t.select("note", "x").empty());
  EXPECT_EQ(t.count("note", "x"), 0);
  EXPECT_EQ(t.count2("note", "x", "day", "tue"), 0);
  EXPECT_TRUE(t.select3("note", "x", "day", "tue", "user", "ann").empty());
  EXPECT_TRUE(t.select("user", "nobody").empty());
  EXPECT_EQ(t.find("note", "x"), 0);
  EXPECT_EQ(log.count(), 0u);

  // Undeclared columns in the searches that report them.
  EXPECT_EQ(t.count2("day", "mon", "zone", "x"), 0);
  EXPECT_TRUE(log.has("Search in cdr for day zone is not implemented (set index)", 0));
  EXPECT_TRUE(t.select3("day", "mon", "zone", "x", "user", "bob").empty());
  EXPECT_TRUE(log.has("Search in cdr for day zone user is not implemented (set index)", 0));
  EXPECT_EQ(t.count3("zone", "x", "day", "mon", "user", "bob"), 0);
  EXPECT_TRUE(log.has("Search in cdr for zone day user is not implemented (set index)", 0));
  EXPECT_TRUE(t.select2("zone", "x", "day", "mon").empty());
  EXPECT_EQ(log.count(), 3u);
}

TEST_F(DiskTableQueryTest, ASelectionIsTheCallersOwn) {
  make_rows({1, 2, 3});
  for (int32_t id : {1, 2}) put(id, "d", "u", "k");
  resultset mine = t.select("kind", "k");
  mine.push_back(3);
  mine.remove(1);
  EXPECT_EQ(text(t.select("kind", "k").to_json()), "[1,2]");
  // A walk keeps the rows that matched at its start.
  disk_walk w;
  EXPECT_EQ(t.first_where(w, "kind", "k"), 1);
  put(3, "d", "u", "k");
  t.set(2, "kind", "other", true);
  EXPECT_EQ(walk_forward(1, w), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(t.first_where(w, "kind", "none"), 0);
  EXPECT_EQ(t.next_where(w, 0, "kind"), 0);
}

TEST_F(DiskTableQueryTest, ConditionWalksInBothDirections) {
  make_rows({2, 5, 7, 11, 13});
  for (int32_t id : {2, 5, 11}) put(id, "mon", id == 2 ? "ann" : "bob", "in");
  put(7, "tue", "bob", "in");
  put(13, "mon", "bob", "out");
  disk_walk w;
  EXPECT_EQ(t.first_where2(w, "day", "mon", "user", "bob"), 5);
  EXPECT_EQ(t.next_where2(w, 5, "day", "user"), 11);
  EXPECT_EQ(t.next_where2(w, 11, "day", "user"), 13);
  EXPECT_EQ(t.next_where2(w, 13, "day", "user"), 0);
  EXPECT_EQ(t.last_where2(w, "day", "mon", "user", "bob"), 13);
  EXPECT_EQ(t.prev_where(w, 13, "day"), 11);
  EXPECT_EQ(t.prev_where(w, 11, "day"), 5);
  EXPECT_EQ(t.prev_where(w, 5, "day"), 0);
  EXPECT_EQ(t.first_where3(w, "day", "mon", "user", "bob", "kind", "in"), 5);
  EXPECT_EQ(t.next_where(w, 5, "day"), 11);
  EXPECT_EQ(t.next_where(w, 11, "day"), 0);
  EXPECT_EQ(t.last_where(w, "user", "bob"), 13);
  EXPECT_EQ(t.prev_where(w, 13, "user"), 11);
  ASSERT_EQ(w.columns.size(), 1u);
  EXPECT_EQ(text(w.columns[0]), "user");
  EXPECT_EQ(text(w.values[0]), "bob");
  EXPECT_EQ(t.last_where(w, "user", "nobody"), 0);
}

TEST_F(DiskTableQueryTest, DeletionsByCondition) {
  make_rows({1, 2, 3, 4});
  put(1, "mon", "ann", "in");
  put(2, "mon", "bob", "in");
  put(3, "tue", "bob", "in");
  put(4, "tue", "ann", "out");
  t.delete_where2("day", "tue", "user", "bob");
  EXPECT_EQ(text(t.row_ids().to_json()), "[1,2,4]");
  t.delete_where("kind", "in");
  EXPECT_EQ(text(t.row_ids().to_json()), "[4]");
  t.delete_where("note", "");  // not indexed: nothing
  EXPECT_EQ(t.size(), 1);
  t.clear();
  EXPECT_EQ(t.size(), 0);
  EXPECT_EQ(t.count("kind", "out"), 0);
}

TEST(DiskTableIntersect, LimitedIntersectionsWalkTheSmallestSet) {
  resultset a, b, c;
  for (int32_t id : {1, 4, 9, 300, 700}) a.push_back(id);
  for (int32_t id : {4, 9, 12, 700}) b.push_back(id);
  for (int32_t id : {9, 700, 800}) c.push_back(id);
  struct limited {
    uint64_t limit;
    const char* two;
    const char* three;
  };
  for (const limited& l : {limited{0, "[4,9,700]", "[9,700]"}, limited{1, "[4]", "[9]"},
                           limited{2, "[4,9]", "[9,700]"}}) {
    SCOPED_TRACE(l.limit);
    resultset out2, out3;
    intersect_limited(out2, a, b, l.limit);
    intersect3_limited(out3, a, b, c, l.limit);
    EXPECT_EQ(text(out2.to_json()), l.two);
    EXPECT_EQ(text(out3.to_json()), l.three);
    resultset swapped;
    intersect3_limited(swapped, c, a, b, l.limit);
    EXPECT_EQ(text(swapped.to_json()), l.three);
  }
  EXPECT_EQ(resultset_id_after(a, 9), 300);
  EXPECT_EQ(resultset_id_after(a, 10), 300);
  EXPECT_EQ(resultset_id_after(a, 700), -1);
  EXPECT_EQ(resultset_id_after(a, -1), 1);
  EXPECT_EQ(resultset_id_before(a, 300), 9);
  EXPECT_EQ(resultset_id_before(a, 600), 300);
  EXPECT_EQ(resultset_id_before(a, 1), -1);
  EXPECT_EQ(resultset_id_before(a, 1000000), 700);
}

}  // namespace
