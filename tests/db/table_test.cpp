// The table model: pages and their links, columns, value indexes and cell
// reads.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "db/table.h"
#include "tests/db/table_fixture.h"

using namespace table_test;

namespace {

TEST(TableModel, NewTableReadsEmptyAndCreatesNothing) {
  table t(false);
  t.add_column(s("name"));
  EXPECT_EQ(t.next_id, 1);
  EXPECT_EQ(t.saved_next_id, 0);
  EXPECT_TRUE(t.auto_create);
  EXPECT_FALSE(t.binary);
  EXPECT_TRUE(t.name.empty());
  for (int32_t id : {-5, 0, 1, 1024, 2000000}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(t.row_exists(id));
    EXPECT_TRUE(t.get(id, s("name")).empty());
    std::map<str, str> row;
    row[s("stale")] = s("x");
    t.get_row_map(id, row);
    EXPECT_TRUE(row.empty());
  }
  EXPECT_FALSE(t.is_encrypted(s("nope")));
  EXPECT_EQ(t.column_number(s("nope")), -1);
  EXPECT_TRUE(t.rows.empty()) << "reads never create a row";
}

TEST(TableModel, IdsFallIntoPagesOf1024) {
  table t(false);
  t.add_column(s("a"));
  t.make_row(1024);
  ASSERT_EQ(t.rows.size(), 1u);
  const row_page& page1 = t.rows.at(1);
  EXPECT_EQ(page1.base, 1024);
  EXPECT_EQ(page1.first, 0);
  EXPECT_EQ(page1.last, 0);
  t.make_row(1023);
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows.at(0).first, 1023);
  EXPECT_EQ(t.rows.at(0).last, 1023);
  EXPECT_TRUE(t.row_exists(1023));
  EXPECT_TRUE(t.row_exists(1024));
  EXPECT_FALSE(t.row_exists(1025));
  EXPECT_EQ(&t.make_row(1024), &t.make_row(1024)) << "an existing row is returned, not replaced";
}

TEST(TableModel, SlotLinksFollowTheExample) {
  table t(false);
  for (int32_t id : {5, 9, 7}) t.make_row(id);
  const row_page& page = t.rows.at(0);
  EXPECT_EQ(page.first, 5);
  EXPECT_EQ(page.last, 9);
  EXPECT_EQ(page.next[5], 7);
  EXPECT_EQ(page.next[7], 9);
  EXPECT_EQ(page.prev[9], 7);
  EXPECT_EQ(page.next[6], 7);
  t.delete_row(7);
  EXPECT_EQ(page.next[5], 9);
  EXPECT_EQ(page.prev[9], 5);
  EXPECT_EQ(page.next[7], 9) << "a freed slot keeps its links";
  EXPECT_EQ(page.prev[7], 5);
}

// Random fills and frees of one page keep every link between first and
// last pointing at the nearest occupied slots.
TEST(TableModel, LinksStayExactUnderRandomChanges) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; round++) {
    SCOPED_TRACE(round);
    table t(false);
    std::set<int> used;
    const int span = round < 10 ? 40 : 1024;
    for (int step = 0; step < 400; step++) {
      const int slot = static_cast<int>(rng() % span);
      const int32_t id = 2048 + slot;
      if (used.count(slot)) {
        t.delete_row(id);
        used.erase(slot);
      } else {
        t.make_row(id);
        used.insert(slot);
      }
      if (used.empty()) {
        ASSERT_TRUE(t.rows.empty()) << "an empty page is removed";
        continue;
      }
      ASSERT_NO_FATAL_FAILURE(expect_links(t.rows.at(2)));
    }
  }
}

TEST(TableModel, ColumnsAreNumberedInDeclarationOrder) {
  table t(false);
  t.add_column(s("b"));
  t.add_column(s("a"), false, true);
  t.add_column(s("ab"));
  t.add_column(s(""));
  EXPECT_EQ(t.column_number(s("b")), 0);
  EXPECT_EQ(t.column_number(s("a")), 1);
  EXPECT_EQ(t.column_number(s("ab")), 2);
  EXPECT_EQ(t.columns.size(), 3u) << "an empty name declares nothing";
  EXPECT_TRUE(t.is_encrypted(s("a")));
  EXPECT_FALSE(t.is_encrypted(s("b")));
  t.add_column(s("a"));
  EXPECT_FALSE(t.is_encrypted(s("a"))) << "declaring again sets the flags";
  EXPECT_EQ(t.column_number(s("a")), 1);
  std::vector<std::string> order;
  for (const auto& c : t.columns) order.push_back(to_std(c.first));
  EXPECT_EQ(order, (std::vector<std::string>{"a", "ab", "b"}));
}

// Names built anew for every lookup (as settings read by name are) find
// their columns among many, however alike; near names find nothing, and a
// column added later is found at once.
TEST(TableModel, ColumnsAreFoundByNamesBuiltPerLookup) {
  table t(false);
  for (int c = 0; c < 300; ++c) t.add_column(s("col_" + std::to_string(c)));
  for (int round = 0; round < 2; ++round)
    for (int c = 0; c < 300; ++c) ASSERT_EQ(t.column_number(s("col_" + std::to_string(c))), c) << c;
  for (const char* near : {"col_", "col_3000", "Col_1", "col_1 ", "col_01", ""})
    EXPECT_EQ(t.column_number(s(near)), -1) << near;
  EXPECT_EQ(t.column_number(s("late")), -1);
  t.add_column(s("late"));
  EXPECT_EQ(t.column_number(s("late")), 300);
  t.set(1, s("late"), s("x"), false, false);
  EXPECT_EQ(to_std(t.get(1, s("late"))), "x");
}

TEST(TableModel, NewColumnsReachExistingRowsAndIndexes) {
  table t(false);
  t.add_column(s("name"));
  t.set(3, s("name"), s("alice"), false, false);
  t.set(1500, s("name"), s("bob"), false, false);
  t.set(7, s("name"), s("alice"), false, false);
  t.add_column(s("extra"));
  for (int32_t id : {3, 7, 1500}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(t.peek_row(id).cells.size(), 2u);
    EXPECT_TRUE(t.get(id, s("extra")).empty());
  }
  // Declaring name again as indexed builds the index from the rows.
  t.add_column(s("name"), true);
  ASSERT_EQ(t.indexes.count(0), 1u);
  EXPECT_EQ(to_std(t.indexes.at(0).at(s("alice")).to_json()), "[3,7]");
  EXPECT_EQ(to_std(t.indexes.at(0).at(s("bob")).to_json()), "[1500]");
  // A new indexed column puts every row under the empty text.
  t.add_column(s("tag"), true);
  const int32_t tag = t.column_number(s("tag"));
  ASSERT_EQ(t.indexes.at(tag).size(), 1u);
  EXPECT_EQ(to_std(t.indexes.at(tag).at(s("")).to_json()), "[3,7,1500]");
  expect_indexes(t);
  t.add_column(s("name"), false);
  EXPECT_EQ(t.indexes.count(0), 0u) << "declaring without the flag drops the index";
}

TEST(TableModel, RowMapHoldsEveryColumn) {
  table t(false);
  t.add_column(s("x"));
  t.add_column(s("y"));
  t.set(4, s("y"), s("why"), false, false);
  std::map<str, str> row;
  t.get_row_map(4, row);
  ASSERT_EQ(row.size(), 2u);
  EXPECT_TRUE(row[s("x")].empty());
  EXPECT_EQ(to_std(row[s("y")]), "why");
}

TEST(TableModel, MarkChangedOnlyTouchesExistingRows) {
  table t(false);
  t.add_column(s("x"));
  t.mark_changed(0);
  t.mark_changed(8);
  EXPECT_TRUE(t.rows.empty());
  t.make_row(8);
  EXPECT_FALSE(t.peek_row(8).changed);
  t.mark_changed(8);
  EXPECT_TRUE(t.peek_row(8).changed);
}

TEST(TableModel, ValueIndexDropsEmptySets) {
  value_index index;
  value_index_add(index, 4, s("a"));
  value_index_add(index, 9, s("a"));
  value_index_add(index, 4, s("a"));
  EXPECT_EQ(index.at(s("a")).size(), 2u);
  value_index_remove(index, 4, s("a"));
  value_index_remove(index, 4, s("missing"));
  EXPECT_EQ(index.size(), 1u);
  value_index_remove(index, 9, s("a"));
  EXPECT_TRUE(index.empty());
}

TEST(TableModel, ObjectIdKeyPutsTheTimeLast) {
  const str id("\x01\x02\x03\x04" "abcdefgh", 12);
  EXPECT_EQ(to_std(object_id_key(id)), std::string("abcdefgh\x01\x02\x03\x04", 12));
}

}  // namespace
