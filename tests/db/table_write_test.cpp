// Table writes: cells, row creation, deletion, emptying; the value indexes
// and the row files that follow them.
#include <gtest/gtest.h>

#include <random>

#include "db/row_file.h"
#include "db/table.h"
#include "foundation/file_util.h"
#include "tests/db/table_fixture.h"
#include "tests/support/log_capture.h"

using namespace table_test;

namespace {

std::vector<int32_t> notified;

void count_change(const str&, int32_t id) { notified.push_back(id); }

class TableWrite : public table_dir {
 protected:
  void SetUp() override {
    table_dir::SetUp();
    notified.clear();
    t.add_column(s("name"), true);
    t.add_column(s("kind"), true);
    t.add_column(s("note"));
    t.add_column(s("extra"));
    t.load(table_name("w"));
    t.set_on_change(count_change);
  }

  std::string cell_in_file(int32_t id, const char* column) {
    return to_std(parse_row_text(read_file(s(row_path(t, id))))[s(column)]);
  }

  table t;
};

TEST_F(TableWrite, SetOnAMissingRowCreatesItEverywhere) {
  t.next_id = 10;
  EXPECT_TRUE(t.set(50, s("name"), s("x"), true, true));
  EXPECT_TRUE(t.row_exists(50));
  EXPECT_EQ(t.next_id, 51);
  EXPECT_EQ(file_text(dir.file("w/index.txt")), "51");
  EXPECT_EQ(cell_in_file(50, "name"), "x");
  EXPECT_EQ(notified, std::vector<int32_t>{50});
  EXPECT_EQ(to_std(t.indexes.at(t.column_number(s("name"))).at(s("x")).to_json()), "[50]");
  EXPECT_EQ(to_std(t.indexes.at(t.column_number(s("kind"))).at(s("")).to_json()), "[50]");
  // Ids below next_id do not move it.
  t.set(20, s("note"), s("n"), false, false);
  EXPECT_EQ(t.next_id, 51);
}

// A row written cell by cell, column after column, grows its cells in whole
// pool buffers (capacity one less than a power of two) and never past the
// buffer the highest cell needs; a cell copied from the same row survives
// the growth that moves it.
TEST(TableWriteCells, WideRowGrowsInWholePoolBuffers) {
  table wide(false);
  for (int c = 0; c < 70; ++c) wide.add_column(s("c" + std::to_string(c)), c % 7 == 0);
  for (int c = 0; c < 70; ++c) {
    wide.set(1, s("c" + std::to_string(c)), s("v" + std::to_string(c)), false, false);
    const std::vector<str>& cells = wide.find_row(1)->cells;
    ASSERT_EQ(cells.size(), static_cast<size_t>(c) + 1);
    const size_t capacity = cells.capacity();
    EXPECT_EQ(capacity & (capacity + 1), 0u) << "capacity " << capacity << " after column " << c;
    EXPECT_LT(capacity, 2 * cells.size() + 1) << "after column " << c;
  }
  for (int c = 0; c < 70; ++c) EXPECT_EQ(to_std(wide.get(1, s("c" + std::to_string(c)))), "v" + std::to_string(c));
  // Row 2 has a short vector; its own first cell is copied to a column far
  // beyond it.
  wide.set(2, s("c0"), s("own"), false, false);
  wide.set(2, s("c63"), wide.find_row(2)->cells[0], false, false);
  EXPECT_EQ(to_std(wide.get(2, s("c63"))), "own");
  EXPECT_EQ(wide.find(s("c63"), s("own")), 2);
}

TEST_F(TableWrite, TablesWithoutAutoCreateRefuseMissingRows) {
  table calls(false);
  calls.add_column(s("domain"), true);
  calls.disable_auto_create();
  calls.name = s("cobjs");
  log_capture log(2);
  calls.set(50, s("domain"), s("x"), true, true);
  EXPECT_TRUE(log.has("Writing to row 50 which does not exist in table cobjs, ignoring request", 2));
  EXPECT_TRUE(calls.rows.empty());
  EXPECT_TRUE(calls.indexes.at(0).empty());
  EXPECT_EQ(calls.next_id, 1);
  const int32_t id = calls.create_row(false);
  calls.set(id, s("domain"), s("x"), false, false);
  EXPECT_EQ(to_std(calls.get(id, s("domain"))), "x") << "existing rows take writes";
}

TEST_F(TableWrite, IgnoredWrites) {
  log_capture log(9);
  t.set(0, s("name"), s("x"), true, true);
  t.set(3, s("undeclared"), s("x"), true, true);
  t.set(-3, s("name"), s("x"), true, true);
  EXPECT_TRUE(t.rows.empty());
  EXPECT_TRUE(notified.empty());
  EXPECT_EQ(log.count(), 0u);
}

TEST_F(TableWrite, EmptyTextMakesARowButNoFile) {
  t.set(7, s("note"), s(""), true, true);
  EXPECT_TRUE(t.row_exists(7));
  EXPECT_FALSE(t.peek_row(7).changed);
  EXPECT_FALSE(exists(row_path(t, 7)));
  EXPECT_EQ(notified, std::vector<int32_t>{7});
}

TEST_F(TableWrite, RewritingTheSameTextWritesNothing) {
  t.set(4, s("note"), s("same"), true, true);
  ASSERT_TRUE(exists(row_path(t, 4)));
  ::remove(row_path(t, 4).c_str());
  t.set(4, s("note"), s("same"), true, true);
  EXPECT_FALSE(exists(row_path(t, 4)));
  EXPECT_EQ(notified, (std::vector<int32_t>{4, 4})) << "the callback still runs";
}

TEST_F(TableWrite, SeveralCellsOneSave) {
  const int32_t id = t.create_row(false);
  t.set(id, s("name"), s("n"), false, true);
  t.set(id, s("kind"), s("k"), false, true);
  EXPECT_FALSE(exists(row_path(t, id)));
  EXPECT_TRUE(notified.empty()) << "notify does nothing without save";
  t.set(id, s("note"), s("t"), true, true);
  EXPECT_EQ(cell_in_file(id, "name"), "n");
  EXPECT_EQ(cell_in_file(id, "kind"), "k");
  EXPECT_EQ(cell_in_file(id, "note"), "t");
  EXPECT_EQ(notified, std::vector<int32_t>{id});
}

TEST_F(TableWrite, CreateRowCountsUpAndSkipsUsedIds) {
  EXPECT_EQ(t.create_row(false), 1);
  EXPECT_EQ(t.create_row(false), 2);
  EXPECT_FALSE(exists(row_path(t, 1))) << "no file until a changing write is saved";
  t.set(3, s("note"), s("taken"), false, false);
  t.next_id = 3;
  EXPECT_EQ(t.create_row(true), 4);
  EXPECT_TRUE(exists(row_path(t, 4))) << "a saved new row is written at once";
  EXPECT_EQ(notified, std::vector<int32_t>{4});
  EXPECT_EQ(t.next_id, 5);
  t.delete_row(4);
  EXPECT_EQ(t.create_row(false), 5) << "deleted ids are not handed out again";
  expect_indexes(t);
}

TEST_F(TableWrite, DeletingTheLastRowOfAPageDropsThePage) {
  t.set(2000, s("name"), s("a"), true, false);
  t.set(5, s("name"), s("a"), true, false);
  ASSERT_EQ(t.rows.size(), 2u);
  notified.clear();
  t.delete_row(2000);
  EXPECT_EQ(t.rows.size(), 1u);
  EXPECT_FALSE(t.row_exists(2000));
  EXPECT_TRUE(t.get(2000, s("name")).empty());
  EXPECT_FALSE(exists(row_path(t, 2000)));
  EXPECT_EQ(notified, std::vector<int32_t>{2000});
  t.delete_row(2000);
  t.delete_row(0);
  EXPECT_EQ(notified, std::vector<int32_t>{2000}) << "deleting a missing row does nothing";
  EXPECT_EQ(to_std(t.indexes.at(0).at(s("a")).to_json()), "[5]");
}

TEST_F(TableWrite, DeleteWhereFamily) {
  const int32_t name = t.column_number(s("name"));
  // Rows 1-40 with a few values; the indexed and the unindexed first
  // column give the same deletions.
  auto fill = [&]() {
    for (int32_t id = 1; id <= 40; id++) {
      t.set(id, s("name"), s(id % 3 == 0 ? "a" : "b"), false, false);
      t.set(id, s("kind"), s(id % 2 == 0 ? "x" : ""), false, false);
      t.set(id, s("note"), s(id % 5 == 0 ? "n" : "m"), false, false);
      t.set(id, s("extra"), s(id % 7 == 0 ? "e" : ""), false, false);
    }
  };
  struct {
    int pairs;
    const char* values[4];
  } cases[] = {{1, {"a"}}, {2, {"a", "x"}}, {3, {"b", "", "n"}}, {4, {"a", "x", "m", ""}}, {1, {"none"}}};
  for (bool indexed : {true, false}) {
    t.add_column(s("name"), indexed);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.pairs) + (indexed ? " indexed" : " walked") + " " + c.values[0]);
      t.clear();
      fill();
      const char* columns[] = {"name", "kind", "note", "extra"};
      std::set<int32_t> expected;
      for (int32_t id = 1; id <= 40; id++) {
        bool match = true;
        for (int i = 0; i < c.pairs; i++) match = match && to_std(t.get(id, s(columns[i]))) == c.values[i];
        if (!match) expected.insert(id);
      }
      const str v[4] = {s(c.values[0]), s(c.values[1] ? c.values[1] : ""), s(c.values[2] ? c.values[2] : ""),
                        s(c.values[3] ? c.values[3] : "")};
      switch (c.pairs) {
        case 1: t.delete_where(s("name"), v[0]); break;
        case 2: t.delete_where2(s("name"), v[0], s("kind"), v[1]); break;
        case 3: t.delete_where3(s("name"), v[0], s("kind"), v[1], s("note"), v[2]); break;
        case 4: t.delete_where4(s("name"), v[0], s("kind"), v[1], s("note"), v[2], s("extra"), v[3]); break;
      }
      std::set<int32_t> left;
      for (const auto& row : contents(t)) left.insert(row.first);
      EXPECT_EQ(left, expected);
      expect_indexes(t);
    }
  }
  EXPECT_EQ(t.indexes.count(name), 0u);
  const size_t rows = contents(t).size();
  t.delete_where(s("undeclared"), s(""));
  t.delete_where2(s("name"), s("a"), s("undeclared"), s(""));
  EXPECT_EQ(contents(t).size(), rows) << "an unknown column deletes nothing";
}

TEST_F(TableWrite, DeleteRowsWalksACopy) {
  for (int32_t id = 1; id <= 10; id++) t.set(id, s("kind"), s(id <= 6 ? "k" : "j"), false, false);
  // The index's own set: deleting changes it, not the walk.
  t.delete_rows(t.indexes.at(t.column_number(s("kind"))).at(s("k")));
  std::set<int32_t> left;
  for (const auto& row : contents(t)) left.insert(row.first);
  EXPECT_EQ(left, (std::set<int32_t>{7, 8, 9, 10}));
  expect_indexes(t);
}

TEST_F(TableWrite, ClearEmptiesFilesAndIds) {
  for (int32_t id : {1, 2, 1500}) t.set(id, s("name"), s("v"), true, false);
  ASSERT_EQ(file_text(dir.file("w/index.txt")), "1501");
  notified.clear();
  t.clear();
  EXPECT_TRUE(t.rows.empty());
  for (int32_t id : {1, 2, 1500}) EXPECT_FALSE(exists(row_path(t, id)));
  EXPECT_EQ(notified, (std::vector<int32_t>{1, 2, 1500}));
  EXPECT_EQ(t.next_id, 1);
  EXPECT_EQ(file_text(dir.file("w/index.txt")), "1");
  EXPECT_EQ(t.indexes.size(), 2u) << "indexes stay declared";
  for (const auto& index : t.indexes) EXPECT_TRUE(index.second.empty());
  EXPECT_EQ(t.create_row(false), 1);
}

TEST_F(TableWrite, ClearRowEmptiesEveryCellAndSavesOnce) {
  t.set(6, s("name"), s("n"), false, false);
  t.set(6, s("note"), s("t"), true, false);
  notified.clear();
  EXPECT_TRUE(t.clear_row(6));
  EXPECT_TRUE(t.row_exists(6));
  EXPECT_TRUE(t.get(6, s("name")).empty());
  EXPECT_TRUE(t.get(6, s("note")).empty());
  EXPECT_EQ(notified, std::vector<int32_t>{6});
  EXPECT_EQ(file_text(row_path(t, 6)), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<row/>");
  expect_indexes(t);
}

TEST_F(TableWrite, SetRowMapMarksAndSkipsUnknownNames) {
  t.set(2, s("note"), s("keep"), true, false);
  ::remove(row_path(t, 2).c_str());
  std::map<str, str> values;
  values[s("note")] = s("keep");
  values[s("bogus")] = s("x");
  t.set_row_map(2, values, false);
  EXPECT_FALSE(t.peek_row(2).changed) << "nothing changed";
  t.set_row_map(2, values, true);
  EXPECT_TRUE(t.peek_row(2).changed);
  EXPECT_FALSE(exists(row_path(t, 2))) << "no save of its own";
  t.save_row(2, true);
  EXPECT_EQ(cell_in_file(2, "note"), "keep");
  EXPECT_EQ(cell_in_file(2, "bogus"), "");
}

// Random writes against a plain model: cells, indexes and files agree.
TEST_F(TableWrite, RandomWritesKeepTheInvariants) {
  std::mt19937 rng(11);
  std::map<int32_t, std::map<std::string, std::string>> model;
  const char* columns[] = {"extra", "kind", "name", "note"};
  const char* values[] = {"", "a", "b", "c"};
  for (int step = 0; step < 1500; step++) {
    const int op = static_cast<int>(rng() % 10);
    const int32_t id = static_cast<int32_t>(1 + rng() % 2100);
    if (op < 6) {
      const char* column = columns[rng() % 4];
      const char* value = values[rng() % 4];
      t.set(id, s(column), s(value), rng() % 2 == 0, false);
      auto& row = model[id];
      if (row.empty())
        for (const char* c : columns) row[c] = "";
      row[column] = value;
    } else if (op < 8) {
      t.delete_row(id);
      model.erase(id);
    } else if (op < 9) {
      const int32_t created = t.create_row(true);
      ASSERT_EQ(model.count(created), 0u);
      for (const char* c : columns) model[created][c] = "";
    } else {
      const std::string value = values[rng() % 4];
      t.delete_where(s("name"), s(value));
      for (auto it = model.begin(); it != model.end();) {
        if (it->second["name"] == value)
          it = model.erase(it);
        else
          ++it;
      }
    }
    if (step % 50 == 0) {
      ASSERT_EQ(contents(t), model);
      ASSERT_NO_FATAL_FAILURE(expect_indexes(t));
      for (const auto& page : t.rows) ASSERT_NO_FATAL_FAILURE(expect_links(page.second));
    }
  }
  for (const auto& row : model) {
    t.mark_changed(row.first);
    t.save_row(row.first, false);
  }
  table again;
  for (const char* c : {"name", "kind", "note", "extra"}) again.add_column(s(c), true);
  again.load(table_name("w"));
  EXPECT_EQ(contents(again), model);
}

}  // namespace
