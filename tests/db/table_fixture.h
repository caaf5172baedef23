// Shared helpers of the in-memory table tests: a table directory in a fresh
// temporary directory, text conversions, and checks of the page links and
// value indexes against a plain model of the rows.
//
// Header-only, for the db tests alone; everything runs on the test's thread.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/hooks.h"
#include "db/table.h"
#include "foundation/str.h"
#include "system/failover_standin.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_util.h"

namespace table_test {

inline str s(const char* text) { return str(text); }
inline str s(const std::string& text) { return from_std(text); }

inline bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

inline int mode_of(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

// A scratch directory holding table directories; tables name them by
// absolute path, so nothing depends on the working directory.
class table_dir : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.create("db_table_"));
    // The failover state and the object ids reach the tables through them.
    install_hooks();
    set_failover_state(false, true);
  }
  void TearDown() override { set_failover_state(false, true); }

  // Absolute name of a table directory.
  str table_name(const char* name) const { return from_std(dir.file(name)); }
  std::string row_path(const table& t, int32_t id) const {
    return to_std(t.name) + "/" + std::to_string(id) + ".xml";
  }

  temp_dir dir;
};

// Every occupied slot of the page, from the slots themselves.
inline std::vector<int> occupied(const row_page& page) {
  std::vector<int> out;
  for (int s = 0; s < row_page::size; s++)
    if (page.slots[s]) out.push_back(s);
  return out;
}

// The page fields and links against the occupied slots.
inline void expect_links(const row_page& page) {
  std::vector<int> used = occupied(page);
  ASSERT_EQ(page.count, static_cast<int>(used.size()));
  if (used.empty()) return;
  ASSERT_EQ(page.first, used.front());
  ASSERT_EQ(page.last, used.back());
  std::set<int> in(used.begin(), used.end());
  for (int j = page.first; j <= page.last; j++) {
    auto above = in.upper_bound(j);
    if (above != in.end()) {
      ASSERT_EQ(page.next[j], *above) << "next of slot " << j;
    } else {
      ASSERT_GT(page.next[j], page.last) << "next of the last slot";
    }
    auto below = in.lower_bound(j);
    if (below != in.begin()) {
      ASSERT_EQ(page.prev[j], *std::prev(below)) << "prev of slot " << j;
    } else {
      ASSERT_LT(page.prev[j], page.first) << "prev of the first slot";
    }
  }
}

// Every value index against the cells: each row under exactly its text, no
// empty sets, no stray ids.
inline void expect_indexes(const table& t) {
  for (const auto& entry : t.indexes) {
    const int32_t column = entry.first;
    std::map<std::string, std::set<int32_t>> want;
    for (const auto& page : t.rows)
      for (int slot : occupied(page.second))
        want[to_std(row_cell_at(*page.second.slots[slot], column))].insert(page.second.base + slot);
    std::map<std::string, std::set<int32_t>> got;
    for (const auto& value : entry.second) {
      EXPECT_FALSE(value.second.empty()) << "empty id set kept for " << to_std(value.first);
      for (auto it = value.second.cbegin(); it != value.second.cend(); ++it)
        got[to_std(value.first)].insert(*it);
    }
    EXPECT_EQ(got, want) << "index of column " << column;
  }
}

// Row id to cells by column name, for the rows that exist.
inline std::map<int32_t, std::map<std::string, std::string>> contents(const table& t) {
  std::map<int32_t, std::map<std::string, std::string>> out;
  for (const auto& page : t.rows)
    for (int slot : occupied(page.second)) {
      const int32_t id = page.second.base + slot;
      std::map<str, str> row;
      t.get_row_map(id, row);
      for (const auto& cell : row) out[id][to_std(cell.first)] = to_std(cell.second);
    }
  return out;
}

}  // namespace table_test
