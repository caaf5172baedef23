// Walks over an in-memory table, upwards and downwards, with none to three
// conditions, checked against a plain ordered map holding the same rows.
// The tables span several pages (ids on both sides of 1024 and 2048, pages
// with a single row, page numbers without rows) and have no row files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "db/table.h"
#include "tests/support/test_util.h"

namespace {

constexpr int columns_n = 3;
const char* const column_name[columns_n] = {"a", "b", "c"};
// Small alphabet so that conditions match several rows; "X" and "x " must
// never match "x".
const char* const alphabet[] = {"", "x", "y", "X", "x "};

using row_values = std::array<std::string, columns_n>;
using model = std::map<int32_t, row_values>;

// Candidate ids: both sides of the page borders, single-row pages, and gaps
// of whole pages.
std::vector<int32_t> candidate_ids() {
  std::vector<int32_t> ids = {1, 2, 3, 5, 1023, 1024, 1025, 2047, 2048, 2049, 3071, 4100};
  ids.insert(ids.end(), {9215, 9216});
  for (int32_t id = 1015; id <= 1035; id++) ids.push_back(id);
  for (int32_t id = 2040; id <= 2060; id++) ids.push_back(id);
  for (int32_t id = 7000; id <= 7003; id++) ids.push_back(id);
  return ids;
}

void declare_columns(table& t, const bool indexed[columns_n]) {
  for (int c = 0; c < columns_n; c++) t.add_column(column_name[c], indexed[c]);
}

void put_row(table& t, model& m, int32_t id, const row_values& values) {
  for (int c = 0; c < columns_n; c++)
    t.set(id, column_name[c], str(values[c].c_str()), false, false);
  m[id] = values;
}

void drop_row(table& t, model& m, int32_t id) {
  t.delete_row(id);
  m.erase(id);
}

row_values random_values(std::mt19937& random) {
  row_values values;
  for (auto& v : values) v = alphabet[random() % std::size(alphabet)];
  return values;
}

// Fills t and m alike with a random subset of the candidate ids.
void fill_random(table& t, model& m, std::mt19937& random) {
  for (int32_t id : candidate_ids())
    if (random() % 10 < 6) put_row(t, m, id, random_values(random));
}

// One call of the family: `pairs` conditions on the columns `c` (none for
// the walk over all rows), upwards or downwards.
int32_t start(const table& t, int pairs, bool up, const str c[], const str v[]) {
  switch (pairs) {
    case 0:
      return up ? t.first() : t.last();
    case 1:
      return up ? t.first_where(c[0], v[0]) : t.last_where(c[0], v[0]);
    case 2:
      return up ? t.first_where2(c[0], v[0], c[1], v[1]) : t.last_where2(c[0], v[0], c[1], v[1]);
    default:
      return up ? t.first_where3(c[0], v[0], c[1], v[1], c[2], v[2])
                : t.last_where3(c[0], v[0], c[1], v[1], c[2], v[2]);
  }
}

int32_t step(const table& t, int pairs, bool up, int32_t id, const str c[]) {
  switch (pairs) {
    case 0:
      return up ? t.next(id) : t.prev(id);
    case 1:
      return up ? t.next_where(id, c[0]) : t.prev_where(id, c[0]);
    case 2:
      return up ? t.next_where2(id, c[0], c[1]) : t.prev_where2(id, c[0], c[1]);
    default:
      return up ? t.next_where3(id, c[0], c[1], c[2]) : t.prev_where3(id, c[0], c[1], c[2]);
  }
}

// The whole walk; stops after more steps than the table has rows, so that a
// walk that loops shows as a wrong list instead of a hang.
std::vector<int32_t> walk(const table& t, int pairs, bool up, const int cols[], const str values[],
                          size_t limit) {
  const str names[3] = {column_name[cols[0]], column_name[cols[1]], column_name[cols[2]]};
  std::vector<int32_t> ids;
  for (int32_t id = start(t, pairs, up, names, values); id != 0 && ids.size() <= limit;
       id = step(t, pairs, up, id, names))
    ids.push_back(id);
  return ids;
}

std::vector<int32_t> expected(const model& m, int pairs, bool up, const int cols[],
                              const str values[]) {
  std::vector<int32_t> ids;
  for (const auto& [id, row] : m) {
    bool pass = true;
    for (int i = 0; i < pairs; i++) pass = pass && row[cols[i]] == to_std(values[i]);
    if (pass) ids.push_back(id);
  }
  if (!up) std::reverse(ids.begin(), ids.end());
  return ids;
}

// Which columns carry a value index, and whether the indexes are declared
// before the rows are written or built over existing rows afterwards.
struct index_case {
  const char* title;
  bool indexed[columns_n];
  bool after_rows;
};

const index_case index_cases[] = {
    {"no index", {false, false, false}, false},
    {"index on a", {true, false, false}, false},
    {"index on b, built later", {false, true, false}, true},
    {"every column indexed", {true, true, true}, false},
    {"every column indexed, built later", {true, true, true}, true},
};

void build_table(table& t, model& m, const index_case& ic, uint32_t seed) {
  std::mt19937 random(seed);
  const bool none[columns_n] = {false, false, false};
  declare_columns(t, ic.after_rows ? none : ic.indexed);
  fill_random(t, m, random);
  if (ic.after_rows) declare_columns(t, ic.indexed);
}

// Every order of the three columns.
const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

TEST(TableWalk, EveryWalkMatchesTheModel) {
  for (const index_case& ic : index_cases) {
    for (uint32_t seed = 1; seed <= 4; seed++) {
      SCOPED_TRACE(std::string(ic.title) + ", seed " + std::to_string(seed));
      table t(false);
      model m;
      build_table(t, m, ic, seed);
      for (int pairs = 0; pairs <= 3; pairs++) {
        // Every combination of values for the pairs, over every column order.
        int combos = 1;
        for (int i = 0; i < pairs; i++) combos *= static_cast<int>(std::size(alphabet));
        for (const auto& cols : orders) {
          for (int combo = 0; combo < combos; combo++) {
            str values[3];
            for (int i = 0, rest = combo; i < pairs; i++, rest /= std::size(alphabet))
              values[i] = alphabet[rest % std::size(alphabet)];
            for (bool up : {true, false}) {
              SCOPED_TRACE(testing::Message()
                           << pairs << " pairs, columns " << cols[0] << cols[1] << cols[2]
                           << ", combo " << combo << (up ? " up" : " down"));
              EXPECT_EQ(walk(t, pairs, up, cols, values, m.size()),
                        expected(m, pairs, up, cols, values));
            }
          }
          if (pairs == 0) break;  // the column order means nothing without pairs
        }
      }
    }
  }
}

// next and prev answer from any id, rows or not: the nearest row above or
// below, whatever page the id lies in.
TEST(TableWalk, StepFromAnyIdFindsTheNearestRow) {
  for (uint32_t seed = 1; seed <= 6; seed++) {
    SCOPED_TRACE(seed);
    table t(false);
    model m;
    const bool none[columns_n] = {false, false, false};
    declare_columns(t, none);
    std::mt19937 random(seed);
    fill_random(t, m, random);
    for (int32_t id = 0; id <= 10300; id++) {
      auto above = m.upper_bound(id);
      auto below = m.lower_bound(id);
      ASSERT_EQ(t.next(id), above == m.end() ? 0 : above->first) << "next " << id;
      ASSERT_EQ(t.prev(id), below == m.begin() ? 0 : std::prev(below)->first) << "prev " << id;
    }
  }
}

TEST(TableWalk, EmptyTableAndUnknownColumns) {
  table t(false);
  t.add_column("a", true);
  t.add_column("b");
  EXPECT_EQ(t.first(), 0);
  EXPECT_EQ(t.last(), 0);
  EXPECT_EQ(t.next(0), 0);
  EXPECT_EQ(t.prev(5000), 0);
  EXPECT_EQ(t.first_where("a", ""), 0);
  EXPECT_EQ(t.last_where("b", ""), 0);
  t.set(5, "a", "x", false, false);
  t.set(1030, "b", "y", false, false);
  const int32_t answers[] = {
      t.first_where("nope", "x"),
      t.last_where("nope", "x"),
      t.first_where2("a", "x", "nope", ""),
      t.last_where2("nope", "", "a", "x"),
      t.first_where3("a", "x", "b", "", "nope", ""),
      t.last_where3("a", "x", "b", "", "nope", ""),
      t.next_where(5, "nope"),
      t.prev_where(1030, "nope"),
      t.next_where2(5, "a", "nope"),
      t.prev_where2(1030, "nope", "b"),
      t.next_where3(5, "a", "b", "nope"),
      t.prev_where3(1030, "a", "b", "nope"),
      // Steps from ids that name no row.
      t.next_where(6, "a"),
      t.prev_where(1029, "b"),
      t.next_where2(0, "a", "b"),
      t.prev_where3(-3, "a", "b", "a"),
  };
  for (size_t i = 0; i < std::size(answers); i++) EXPECT_EQ(answers[i], 0) << "call " << i;
}

TEST(TableWalk, RowsAcrossPages) {
  table t(false);
  t.add_column("a");
  for (int32_t id : {5, 1030, 3000}) t.set(id, "a", "v", false, false);
  EXPECT_EQ(t.first(), 5);
  EXPECT_EQ(t.next(5), 1030);
  EXPECT_EQ(t.next(1030), 3000);
  EXPECT_EQ(t.next(3000), 0);
  EXPECT_EQ(t.last(), 3000);
  EXPECT_EQ(t.prev(3000), 1030);
  EXPECT_EQ(t.prev(1030), 5);
  EXPECT_EQ(t.prev(5), 0);
}

// The walk stands on a row, which is then deleted; the next step must carry
// on with the neighbour, in the same page or across pages.
TEST(TableWalk, DeletingTheRowAWalkStandsOn) {
  struct deletion_case {
    const char* title;
    std::vector<int32_t> rows;
    int32_t stand;                 // the walk's row
    std::vector<int32_t> deleted;  // deleted before the step, `stand` among them
    int32_t next;                  // table::next (stand) afterwards
    int32_t prev;                  // table::prev (stand) afterwards
  };
  const deletion_case cases[] = {
      {"middle of a page", {5, 7, 9}, 7, {7}, 9, 5},
      {"first of a page", {5, 7, 1030}, 5, {5}, 7, 0},
      {"last of a page", {5, 7, 1030}, 7, {7}, 1030, 5},
      {"only row of a page", {5, 7, 1030, 2100}, 1030, {1030}, 2100, 7},
      {"only row of the last page", {5, 1030}, 1030, {1030}, 0, 5},
      {"only row of the first page", {5, 1030}, 5, {5}, 1030, 0},
      {"only row of a page, pages between", {5, 7000, 9216}, 7000, {7000}, 9216, 5},
      {"the row and the one below", {5, 7, 9, 11}, 9, {9, 7}, 11, 5},
      {"the row and the one above", {5, 7, 9, 11}, 7, {7, 9}, 11, 5},
      {"the last row and the one below", {5, 7, 9, 1030}, 9, {9, 7}, 1030, 5},
      {"the first row and the one above", {5, 7, 9, 1030}, 5, {5, 7}, 9, 0},
      {"the row and all below", {3, 1024, 1030, 1040}, 1030, {1030, 1024}, 1040, 3},
      {"the row and all above", {1024, 1030, 1040, 2048}, 1030, {1030, 1040}, 2048, 1024},
      {"slots 1023 and 1024", {1022, 1023, 1024, 1025}, 1023, {1023, 1024}, 1025, 1022},
      {"every row", {5, 1030}, 5, {5, 1030}, 0, 0},
  };
  for (const auto& dc : cases) {
    SCOPED_TRACE(dc.title);
    table t(false);
    t.add_column("a");
    for (int32_t id : dc.rows) t.set(id, "a", "v", false, false);
    for (int32_t id : dc.deleted) t.delete_row(id);
    ASSERT_FALSE(t.row_exists(dc.stand));
    EXPECT_EQ(t.next(dc.stand), dc.next);
    EXPECT_EQ(t.prev(dc.stand), dc.prev);
  }
}

// Full walks upwards and downwards that delete rows as they go (the current
// one, rows just ahead, whole pages) and create rows ahead: every step must
// give the nearest row that exists at that moment.
TEST(TableWalk, WalksWhileRowsAreDeletedAndCreated) {
  const std::vector<int32_t> ids = candidate_ids();
  for (uint32_t seed = 1; seed <= 40; seed++) {
    for (bool up : {true, false}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << (up ? " up" : " down"));
      std::mt19937 random(seed);
      table t(false);
      model m;
      const bool indexed[columns_n] = {seed % 2 == 0, false, false};
      declare_columns(t, indexed);
      fill_random(t, m, random);
      int32_t id = up ? t.first() : t.last();
      ASSERT_EQ(id, m.empty() ? 0 : up ? m.begin()->first : m.rbegin()->first);
      for (int steps = 0; id != 0; steps++) {
        ASSERT_LT(steps, 200) << "the walk does not end";
        const int32_t here = id;
        if (random() % 3 == 0) drop_row(t, m, here);
        if (random() % 4 == 0) {
          // A row ahead of the walk goes, or comes.
          const int32_t other = ids[random() % ids.size()];
          if (m.count(other))
            drop_row(t, m, other);
          else if (up ? other > here : other < here)
            put_row(t, m, other, random_values(random));
        }
        id = up ? t.next(here) : t.prev(here);
        int32_t want = 0;
        if (up) {
          auto above = m.upper_bound(here);
          if (above != m.end()) want = above->first;
        } else {
          auto below = m.lower_bound(here);
          if (below != m.begin()) want = std::prev(below)->first;
        }
        ASSERT_EQ(id, want) << "step from " << here;
      }
    }
  }
}

// A walk over the rows holding A that writes B into each visited row looks
// for B from there on.
TEST(TableWalk, ChangingTheWalkedColumnFollowsTheNewValue) {
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "indexed" : "not indexed");
    table t(false);
    t.add_column("a", indexed);
    t.add_column("b");
    const std::pair<int32_t, const char*> rows[] = {{1, "A"},    {3, "B"},    {1030, "A"},
                                                    {2048, "B"}, {2050, "A"}, {5000, "B"}};
    for (const auto& [id, value] : rows) t.set(id, "a", value, false, false);
    std::vector<int32_t> visited;
    for (int32_t id = t.first_where("a", "A"); id != 0 && visited.size() < 10;
         id = t.next_where(id, "a")) {
      visited.push_back(id);
      t.set(id, "a", "B", false, false);
    }
    // After row 1 the walk looks for B: 1030 and 2050 still hold A.
    EXPECT_EQ(visited, (std::vector<int32_t>{1, 3, 2048, 5000}));
  }
}

// A walk with conditions given its deleted row has no values left to match:
// it ends. Rows deleted ahead are not visited; rows created ahead are.
TEST(TableWalk, ConditionalWalksAndDeletions) {
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "indexed" : "not indexed");
    table t(false);
    t.add_column("a", indexed);
    t.add_column("b");
    for (int32_t id : {2, 4, 1024, 1030, 2047, 3000}) {
      t.set(id, "a", "k", false, false);
      t.set(id, "b", "m", false, false);
    }
    t.delete_row(1024);
    EXPECT_EQ(t.next_where(1024, "a"), 0);
    EXPECT_EQ(t.next_where2(1024, "a", "b"), 0);
    EXPECT_EQ(t.prev_where(1024, "a"), 0);
    EXPECT_EQ(t.prev_where3(1024, "a", "b", "a"), 0);

    std::vector<int32_t> visited;
    for (int32_t id = t.first_where2("a", "k", "b", "m"); id != 0 && visited.size() < 10;
         id = t.next_where2(id, "a", "b")) {
      visited.push_back(id);
      if (id == 4) {
        t.delete_row(2047);
        t.set(2500, "a", "k", false, false);
        t.set(2500, "b", "m", false, false);
      }
    }
    EXPECT_EQ(visited, (std::vector<int32_t>{2, 4, 1030, 2500, 3000}));
  }
}

// The database search of the SOAP interface: conditions keyed by name (the
// smallest name first), a skip count, a maximum and a direction; the ids
// come out ascending either way.
std::vector<int32_t> paged(const table& t, const std::map<str, str>& conditions, int skip, int max,
                           bool back) {
  std::vector<str> c;
  std::vector<str> v;
  for (const auto& [column, value] : conditions) {
    c.push_back(column);
    v.push_back(value);
  }
  const int pairs = static_cast<int>(c.size());
  if (pairs > 3) return {};
  resultset found;
  int collected = 0;
  // The step bound turns a walk that loops into a failure instead of a hang.
  for (int32_t id = start(t, pairs, !back, c.data(), v.data()), steps = 0;
       id != 0 && collected < max && steps < 10000;
       id = step(t, pairs, !back, id, c.data()), skip--, steps++) {
    if (skip < 1) {
      found.push_back(id);
      collected++;
    }
  }
  std::vector<int32_t> ids;
  for (auto it = found.cbegin(); it != found.cend(); ++it) ids.push_back(*it);
  return ids;
}

TEST(TableWalk, PagedListings) {
  table t(false);
  t.add_column("k", true);
  t.add_column("m");
  for (int32_t id = 1; id <= 40; id++) t.set(id, "k", id % 2 ? "odd" : "even", false, false);
  for (int32_t id : {4, 9, 12, 20, 31}) {
    t.set(id, "m", "yes", false, false);
    t.set(id, "k", "hit", false, false);
  }
  const std::map<str, str> hits = {{"k", "hit"}};
  struct page_case {
    int skip, max;
    bool back;
    std::vector<int32_t> ids;
  } cases[] = {
      {2, 3, false, {12, 20, 31}},
      {2, 3, true, {4, 9, 12}},
      {0, 2147483647, false, {4, 9, 12, 20, 31}},
      {-4, 2, false, {4, 9}},
      {0, 0, false, {}},
      {0, -1, true, {}},
      {5, 3, false, {}},
      {4, 9, true, {4}},
  };
  for (const auto& pc : cases) {
    SCOPED_TRACE(testing::Message()
                 << "skip " << pc.skip << " max " << pc.max << (pc.back ? " back" : ""));
    EXPECT_EQ(paged(t, hits, pc.skip, pc.max, pc.back), pc.ids);
    // A second pair that every match passes gives the same page; a pair on
    // an unknown column gives nothing.
    EXPECT_EQ(paged(t, {{"m", "yes"}, {"k", "hit"}}, pc.skip, pc.max, pc.back), pc.ids);
    EXPECT_EQ(paged(t, {{"m", "yes"}, {"k", "hit"}, {"a", ""}}, pc.skip, pc.max, pc.back),
              std::vector<int32_t>{});
  }
}

// Pages of a listing over rows spread across many pages join up to the whole
// list, in both directions.
TEST(TableWalk, PagesJoinUpToTheWholeListing) {
  std::mt19937 random(7);
  table t(false);
  t.add_column("k");
  t.add_column("u", true);
  std::vector<int32_t> matches;
  for (int32_t id = 1000; id < 4200; id += 1 + static_cast<int32_t>(random() % 90)) {
    const bool hit = random() % 2;
    t.set(id, "k", hit ? "a" : "b", false, false);
    t.set(id, "u", "1", false, false);
    if (hit) matches.push_back(id);
  }
  ASSERT_GT(matches.size(), 10u);
  for (bool back : {false, true}) {
    for (int size : {1, 3, 7}) {
      SCOPED_TRACE(testing::Message() << "page size " << size << (back ? " back" : ""));
      std::vector<int32_t> joined;
      for (int skip = 0; skip < static_cast<int>(matches.size()); skip += size) {
        std::vector<int32_t> page = paged(t, {{"k", "a"}, {"u", "1"}}, skip, size, back);
        ASSERT_FALSE(page.empty());
        // Backwards, each page holds lower ids than the one before.
        joined.insert(back ? joined.begin() : joined.end(), page.begin(), page.end());
      }
      EXPECT_EQ(joined, matches);
    }
  }
}

}  // namespace
