// Loading rows into short cell vectors, and the column numbers remembered
// between lookups: what the fast load relies on, checked against the plain
// table operations.
#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string>

#include "db/row_file.h"
#include "db/table.h"
#include "tests/db/table_fixture.h"

using namespace table_test;

namespace {

class RowLoad : public table_dir {
 protected:
  // Columns c0..c5; c1 indexed, c3 encrypted, c5 indexed.
  static void declare(table& t) {
    t.add_column(s("c0"));
    t.add_column(s("c1"), true);
    t.add_column(s("c2"));
    t.add_column(s("c3"), false, true);
    t.add_column(s("c4"));
    t.add_column(s("c5"), true);
  }

  void write(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
};

TEST_F(RowLoad, CellsReachOnlyTheLastColumnWithText) {
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "xml");
    const str name = table_name(binary ? "short_bin" : "short_xml");
    {
      table t;
      if (binary) t.set_binary();
      declare(t);
      t.load(name);
      // c3 is written although empty: encrypted cells always are.
      t.set(1, s("c1"), s("one"), true, false);
      t.set(2, s("c0"), s("zero"), false, false);
      t.set(2, s("c3"), s("secret"), true, false);
      t.set(3, s("c4"), s("x"), false, false);
      t.set(3, s("c4"), str(), true, false);
    }
    table t;
    if (binary) t.set_binary();
    declare(t);
    t.load(name);
    EXPECT_EQ(t.peek_row(1).cells.size(), 2u) << "up to c1";
    EXPECT_EQ(t.peek_row(2).cells.size(), 4u) << "up to c3";
    EXPECT_TRUE(t.row_exists(3));
    EXPECT_TRUE(t.peek_row(3).cells.empty()) << "a row without text holds no cells";
    EXPECT_EQ(to_std(t.get(1, s("c1"))), "one");
    EXPECT_EQ(to_std(t.get(2, s("c3"))), "secret");
    EXPECT_TRUE(t.get(1, s("c5")).empty());
    EXPECT_EQ(t.find(s("c5"), str()), 1) << "rows without the cell are under the empty text";
    EXPECT_EQ(t.select(s("c5"), str()).size(), 3u);
    expect_indexes(t);

    // Writes beyond the end grow the row; an empty write past it changes nothing.
    t.set(1, s("c5"), s("five"), false, false);
    EXPECT_EQ(t.peek_row(1).cells.size(), 6u);
    EXPECT_EQ(t.find(s("c5"), s("five")), 1);
    t.set(3, s("c2"), str(), false, false);
    EXPECT_TRUE(t.peek_row(3).cells.empty());
    EXPECT_FALSE(t.peek_row(3).changed);
    // The value a cell of the same row: the growth must not lose it.
    t.set(2, s("c4"), t.peek_row(2).cells[0], false, false);
    EXPECT_EQ(to_std(t.get(2, s("c4"))), "zero");
    t.set(7, s("c4"), s("new"), false, false);
    EXPECT_EQ(to_std(t.get(7, s("c4"))), "new");
    expect_indexes(t);
    std::map<str, str> row;
    t.get_row_map(2, row);
    EXPECT_EQ(row.size(), 6u);
    EXPECT_EQ(to_std(row[s("c0")]), "zero");
    EXPECT_TRUE(row[s("c5")].empty());
    t.delete_where(s("c5"), str());
    EXPECT_TRUE(t.row_exists(1));
    EXPECT_FALSE(t.row_exists(2));
    expect_indexes(t);
  }
}

TEST_F(RowLoad, ReadingARowAgainReplacesItsFileCells) {
  table t;
  declare(t);
  t.load(table_name("again"));
  t.set(4, s("c5"), s("old"), false, false);
  t.set(4, s("c2"), s("kept"), false, false);
  write(row_path(t, 4), "<row><c1>new</c1><c5></c5></row>");
  read_row(t, 4);
  EXPECT_EQ(to_std(t.get(4, s("c1"))), "new");
  EXPECT_TRUE(t.get(4, s("c5")).empty()) << "an empty cell in the file empties the row's cell";
  EXPECT_EQ(to_std(t.get(4, s("c2"))), "kept") << "cells the file leaves out stay";
  EXPECT_EQ(t.find(s("c5"), s("old")), 0);
  expect_indexes(t);
  // The same cells in another order, and one of a column the table lacks.
  write(row_path(t, 5), "<row><c5>b</c5><gone>x</gone><c1>a</c1></row>");
  write(row_path(t, 6), "<row><c1>c</c1><c5>d</c5></row>");
  read_row(t, 5);
  read_row(t, 6);
  EXPECT_EQ(to_std(t.get(5, s("c1"))), "a");
  EXPECT_EQ(to_std(t.get(5, s("c5"))), "b");
  EXPECT_EQ(to_std(t.get(6, s("c1"))), "c");
  EXPECT_EQ(to_std(t.get(6, s("c5"))), "d");
  expect_indexes(t);
}

// Tables made one after another at the same address, and a name object
// whose text changes, must never get another table's or name's number.
// A table loaded from a second directory writes that directory's next id
// as soon as it changes, even to the value it last wrote into the first.
TEST_F(RowLoad, TheNextIdIsWrittenIntoEachDirectoryLoaded) {
  table t;
  declare(t);
  t.load(table_name("first"));
  t.create_row(true);
  t.create_row(true);
  ASSERT_EQ(file_text(dir.file("first/index.txt")), "3");
  ASSERT_EQ(mkdir(dir.file("second").c_str(), 0700), 0);
  write(dir.file("second/index.txt"), "2");
  t.load(table_name("second"));
  ASSERT_EQ(t.next_id, 2);
  t.create_row(true);
  EXPECT_EQ(file_text(dir.file("second/index.txt")), "3");
  // Files replaced under a loaded table (as a restore does): the same holds.
  ASSERT_EQ(::remove(row_path(t, 2).c_str()), 0);
  write(dir.file("second/index.txt"), "2");
  t.load(table_name("second"));
  ASSERT_EQ(t.next_id, 2);
  t.create_row(true);
  EXPECT_EQ(file_text(dir.file("second/index.txt")), "3");
}

TEST(ColumnNumbers, FollowTheTableAndTheNameText) {
  alignas(table) unsigned char place[sizeof(table)];
  const str x("x");
  const str y("y");
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    table* t = new (place) table(false);
    EXPECT_EQ(t->column_number(x), -1) << "the last table's columns are gone";
    if (round % 2 == 0) {
      t->add_column(x);
      t->add_column(y);
    } else {
      t->add_column(y);
      t->add_column(x);
    }
    EXPECT_EQ(t->column_number(x), round % 2 == 0 ? 0 : 1);
    EXPECT_EQ(t->column_number(y), round % 2 == 0 ? 1 : 0);
    t->add_column(s("z"));
    EXPECT_EQ(t->column_number(x), round % 2 == 0 ? 0 : 1);
    str name("x");
    EXPECT_EQ(t->column_number(name), t->column_number(x));
    name = s("z");
    EXPECT_EQ(t->column_number(name), 2);
    name = s("w");
    EXPECT_EQ(t->column_number(name), -1);
    t->add_column(name);
    EXPECT_EQ(t->column_number(name), 3) << "a column added after a failed lookup";
    EXPECT_EQ(t->column_number(x), round % 2 == 0 ? 0 : 1);
    t->~table();
  }
}

}  // namespace
