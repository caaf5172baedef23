// Table lookups, counts and searches: every query against a plain model of
// the rows, with and without value indexes on the columns it names.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db/table.h"
#include "tests/db/table_fixture.h"
#include "tests/support/log_capture.h"

using namespace table_test;

namespace {

using row_model = std::map<std::string, std::string>;
using table_model = std::map<int32_t, row_model>;

std::vector<int32_t> ids_of(const resultset& r) {
  std::vector<int32_t> out;
  for (auto it = r.cbegin(); it != r.cend(); ++it) out.push_back(*it);
  return out;
}

// A table with columns a, b and c, indexed as asked.
struct test_table {
  explicit test_table(const std::set<std::string>& indexed) : t(false) {
    for (const char* column : {"a", "b", "c"})
      t.add_column(s(column), indexed.count(column) != 0);
  }
  void set(int32_t id, const std::string& column, const std::string& value) {
    t.set(id, s(column), s(value), false, false);
  }
  table t;
};

const std::vector<std::set<std::string>> index_choices = {
    {}, {"a"}, {"b"}, {"c"}, {"a", "b"}, {"b", "c"}, {"a", "c"}, {"a", "b", "c"}};

// The model's answers, by brute force.
struct pair_query {
  std::string column, value;
};

bool row_matches(const table_model& m, int32_t id, const std::vector<pair_query>& pairs) {
  const row_model& row = m.at(id);
  for (const pair_query& p : pairs) {
    auto cell = row.find(p.column);
    if (cell == row.end()) return false;  // unknown column: nothing matches
    if (cell->second != p.value) return false;
  }
  return true;
}

std::vector<int32_t> model_select(const table_model& m, const std::vector<pair_query>& pairs) {
  std::vector<int32_t> out;
  for (const auto& [id, row] : m)
    if (row_matches(m, id, pairs)) out.push_back(id);
  return out;
}

}  // namespace

// The edge cases, each run on a table without indexes and with every column
// indexed: both must answer alike.
class TableLookup : public ::testing::TestWithParam<bool> {
 protected:
  TableLookup() : tt(GetParam() ? std::set<std::string>{"a", "b", "c"} : std::set<std::string>{}) {}
  test_table tt;
  table& t = tt.t;
};

TEST_P(TableLookup, SameValueInTwoRows) {
  for (int i = 0; i < 8; ++i) t.create_row(false);
  tt.set(3, "a", "v");
  tt.set(7, "a", "v");
  EXPECT_EQ(t.find(s("a"), s("v")), 3);
  EXPECT_EQ(ids_of(t.select(s("a"), s("v"))), (std::vector<int32_t>{3, 7}));
  EXPECT_EQ(t.count(s("a"), s("v")), 2);
  // Exact bytes only.
  EXPECT_EQ(t.find(s("a"), s("V")), 0);
  EXPECT_EQ(t.find(s("a"), s("v ")), 0);
  EXPECT_EQ(t.find(s("a"), s("")), 1);
  EXPECT_EQ(t.count(s("a"), s("")), 6);
  EXPECT_EQ(t.row_count(), 8);
  EXPECT_EQ(t.size(), 8);
}

TEST_P(TableLookup, NewRowIsFoundByTheEmptyValue) {
  for (int i = 0; i < 3; ++i) t.create_row(false);
  tt.set(1, "b", "x");
  tt.set(2, "b", "y");
  EXPECT_EQ(t.find(s("b"), s("")), 3);
  EXPECT_EQ(t.find3(s("a"), s(""), s("b"), s(""), s("c"), s("")), 3);
  EXPECT_EQ(ids_of(t.select_not_equal(s("b"), s(""))), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(ids_of(t.select_not_equal(s("b"), s("x"))), (std::vector<int32_t>{2, 3}));
}

TEST_P(TableLookup, UnknownColumnGivesTheEmptyAnswerSilently) {
  for (int i = 0; i < 3; ++i) t.create_row(false);
  tt.set(2, "a", "v");
  log_capture log(9);
  const str zz = s("zz"), v = s("v"), e;
  EXPECT_EQ(t.find(zz, e), 0);
  EXPECT_EQ(t.find2(s("a"), v, zz, e), 0);
  EXPECT_EQ(t.find3(s("a"), v, s("b"), e, zz, e), 0);
  EXPECT_EQ(t.find4(s("a"), v, s("b"), e, s("c"), e, zz, e), 0);
  EXPECT_EQ(t.count(zz, e), 0);
  EXPECT_EQ(t.count2(s("a"), v, zz, e), 0);
  EXPECT_FALSE(t.find_prefix_match(zz, e, s("a"), e));
  EXPECT_FALSE(t.find_prefix_match(s("a"), v, zz, e));
  EXPECT_TRUE(t.select(zz, e).empty());
  EXPECT_TRUE(t.select2(s("a"), v, zz, e).empty());
  EXPECT_TRUE(t.select2(zz, e, s("a"), v).empty());
  EXPECT_TRUE(t.select3(s("a"), v, s("b"), e, zz, e).empty());
  EXPECT_TRUE(t.select_not_equal(zz, v).empty());
  EXPECT_EQ(log.count(), 0u);
}

TEST_P(TableLookup, FirstPairNarrowsThenLaterPairsDecide) {
  for (int i = 0; i < 6; ++i) t.create_row(false);
  tt.set(3, "a", "v1");
  tt.set(3, "b", "other");
  tt.set(5, "a", "v1");
  tt.set(5, "b", "v2");
  EXPECT_EQ(t.find2(s("a"), s("v1"), s("b"), s("v2")), 5);
  EXPECT_EQ(ids_of(t.select2(s("a"), s("v1"), s("b"), s("v2"))), (std::vector<int32_t>{5}));
  EXPECT_EQ(ids_of(t.select2(s("b"), s("v2"), s("a"), s("v1"))), (std::vector<int32_t>{5}));
  EXPECT_EQ(t.count2(s("a"), s("v1"), s("b"), s("v2")), 1);
  EXPECT_EQ(t.count2(s("a"), s("v1"), s("b"), s("nothing")), 0);
  EXPECT_EQ(t.find2(s("a"), s("absent"), s("b"), s("v2")), 0);
}

TEST_P(TableLookup, PrefixMatch) {
  for (int i = 0; i < 4; ++i) t.create_row(false);
  tt.set(2, "a", "7");
  tt.set(2, "b", "1234");
  tt.set(4, "a", "7");
  tt.set(4, "b", "55");
  tt.set(3, "a", "8");
  tt.set(3, "b", "999");
  struct prefix_case {
    const char* value;
    const char* prefix;
    bool want;
  };
  const prefix_case cases[] = {
      {"7", "12", true},  {"7", "1234", true}, {"7", "12345", false}, {"7", "", true},
      {"7", "5", true},   {"7", "9", false},   {"7", "234", false},   {"9", "", false},
      {"9", "12", false}, {"8", "999", true},  {"", "", true},        {"", "1", false},
  };
  for (const prefix_case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " / " + c.prefix);
    EXPECT_EQ(t.find_prefix_match(s("a"), s(c.value), s("b"), s(c.prefix)), c.want);
  }
}

TEST_P(TableLookup, AnswersStayApartFromLaterWrites) {
  for (int i = 0; i < 5; ++i) t.create_row(false);
  tt.set(2, "a", "v");
  tt.set(4, "a", "v");
  resultset before = t.select(s("a"), s("v"));
  tt.set(2, "a", "w");
  EXPECT_EQ(ids_of(before), (std::vector<int32_t>{2, 4}));
  EXPECT_EQ(ids_of(t.select(s("a"), s("v"))), (std::vector<int32_t>{4}));

  // Changing an answer leaves the table's own sets alone.
  resultset mine = t.select(s("a"), s("v"));
  mine.remove(4);
  mine.push_back(1);
  EXPECT_EQ(ids_of(t.select(s("a"), s("v"))), (std::vector<int32_t>{4}));
  EXPECT_EQ(t.count(s("a"), s("v")), 1);
  expect_indexes(t);
}

TEST_P(TableLookup, RowCountFollowsDeletes) {
  EXPECT_EQ(t.row_count(), 0);
  EXPECT_EQ(t.size(), 0);
  EXPECT_TRUE(t.all_rows().empty());
  EXPECT_EQ(t.find(s("a"), s("")), 0);
  t.create_row(false);
  tt.set(3000, "a", "far");
  EXPECT_EQ(t.row_count(), 2);
  EXPECT_EQ(ids_of(t.all_rows()), (std::vector<int32_t>{1, 3000}));
  t.delete_row(1);
  t.delete_row(3000);
  EXPECT_EQ(t.row_count(), 0);
  EXPECT_EQ(t.size(), 0);
  EXPECT_EQ(t.find(s("a"), s("far")), 0);
  EXPECT_TRUE(t.select(s("a"), s("")).empty());
}

INSTANTIATE_TEST_SUITE_P(Indexed, TableLookup, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "AllIndexed" : "NoIndex";
                         });

// Random tables, rebuilt under every choice of indexed columns, answer every
// query as the model does: the index only changes the cost.
TEST(TableLookupModel, EveryIndexChoiceGivesTheModelsAnswers) {
  const std::vector<std::string> values = {"", "x", "y", "X", "x ", "xy"};
  const std::vector<std::string> columns = {"a", "b", "c", "zz"};
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    // One random history of writes and deletions, ids across several pages.
    std::mt19937 rng(seed);
    struct op {
      int kind;  // 0 write, 1 delete
      int32_t id;
      std::string column, value;
    };
    std::vector<op> ops;
    for (int i = 0; i < 400; ++i) {
      const int32_t id = 1 + static_cast<int32_t>(rng() % (seed == 1 ? 60 : 3500));
      if (rng() % 8 == 0)
        ops.push_back({1, id, "", ""});
      else
        ops.push_back({0, id, columns[rng() % 3], values[rng() % values.size()]});
    }
    table_model model;
    for (const op& o : ops) {
      if (o.kind == 1) {
        model.erase(o.id);
      } else {
        row_model& row = model[o.id];
        for (const char* c : {"a", "b", "c"}) row.emplace(c, "");
        row[o.column] = o.value;
      }
    }
    std::vector<int32_t> all;
    for (const auto& entry : model) all.push_back(entry.first);

    for (const auto& indexed : index_choices) {
      std::string name;
      for (const std::string& c : indexed) name += c;
      SCOPED_TRACE("seed " + std::to_string(seed) + " indexed {" + name + "}");
      test_table tt(indexed);
      table& t = tt.t;
      for (const op& o : ops) {
        if (o.kind == 1)
          t.delete_row(o.id);
        else
          tt.set(o.id, o.column, o.value);
      }
      expect_indexes(t);
      ASSERT_EQ(t.row_count(), static_cast<int32_t>(model.size()));
      EXPECT_EQ(t.size(), t.row_count());
      EXPECT_EQ(ids_of(t.all_rows()), all);

      std::mt19937 pick(seed * 31);
      auto random_pair = [&] {
        return pair_query{columns[pick() % columns.size()], values[pick() % values.size()]};
      };
      auto first_of = [](const std::vector<int32_t>& ids) { return ids.empty() ? 0 : ids[0]; };
      for (int q = 0; q < 200; ++q) {
        const pair_query p1 = random_pair(), p2 = random_pair(), p3 = random_pair(),
                         p4 = random_pair();
        SCOPED_TRACE(p1.column + "=" + p1.value + " " + p2.column + "=" + p2.value + " " +
                     p3.column + "=" + p3.value + " " + p4.column + "=" + p4.value);
        const auto one = model_select(model, {p1});
        const auto two = model_select(model, {p1, p2});
        const auto three = model_select(model, {p1, p2, p3});
        const auto four = model_select(model, {p1, p2, p3, p4});
        const str c1 = s(p1.column), v1 = s(p1.value), c2 = s(p2.column), v2 = s(p2.value),
                  c3 = s(p3.column), v3 = s(p3.value), c4 = s(p4.column), v4 = s(p4.value);

        ASSERT_EQ(t.find(c1, v1), first_of(one));
        ASSERT_EQ(t.find2(c1, v1, c2, v2), first_of(two));
        ASSERT_EQ(t.find3(c1, v1, c2, v2, c3, v3), first_of(three));
        ASSERT_EQ(t.find4(c1, v1, c2, v2, c3, v3, c4, v4), first_of(four));
        ASSERT_EQ(ids_of(t.select(c1, v1)), one);
        ASSERT_EQ(ids_of(t.select2(c1, v1, c2, v2)), two);
        ASSERT_EQ(ids_of(t.select3(c1, v1, c2, v2, c3, v3)), three);
        ASSERT_EQ(t.count(c1, v1), static_cast<int32_t>(one.size()));
        ASSERT_EQ(t.count2(c1, v1, c2, v2), static_cast<int32_t>(two.size()));

        std::vector<int32_t> not_equal;
        bool prefix_found = false;
        if (p1.column != "zz") {
          for (const auto& [id, row] : model)
            if (row.at(p1.column) != p1.value) not_equal.push_back(id);
        }
        if (p2.column != "zz") {
          for (int32_t id : one) {
            const std::string& cell = model.at(id).at(p2.column);
            if (cell.compare(0, p2.value.size(), p2.value) == 0 && cell.size() >= p2.value.size())
              prefix_found = true;
          }
        }
        ASSERT_EQ(ids_of(t.select_not_equal(c1, v1)), not_equal);
        ASSERT_EQ(t.find_prefix_match(c1, v1, c2, v2), prefix_found);
      }
    }
  }
}

TEST(TableLookupModel, IntersectionsInAnyOrder) {
  auto set_of = [](std::initializer_list<int32_t> ids) {
    resultset r;
    for (int32_t id : ids) r.push_back(id);
    return r;
  };
  const resultset five = set_of({1, 2, 3, 300, 700});
  const resultset two = set_of({3, 700});
  const resultset nine = set_of({0, 3, 4, 5, 6, 7, 8, 700, 9000});
  const resultset none;
  const std::vector<int32_t> want = {3, 700};
  const resultset* sets[] = {&five, &two, &nine};
  int order[] = {0, 1, 2};
  do {
    SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
    resultset out = set_of({42});
    intersect3_into(out, *sets[order[0]], *sets[order[1]], *sets[order[2]]);
    EXPECT_EQ(ids_of(out), want);
    intersect3_into(out, *sets[order[0]], none, *sets[order[2]]);
    EXPECT_TRUE(out.empty());
  } while (std::next_permutation(order, order + 3));

  // Ties in size, and the output given as one of the inputs.
  resultset a = set_of({1, 2}), b = set_of({2, 3}), c = set_of({2, 4});
  intersect3_into(a, a, b, c);
  EXPECT_EQ(ids_of(a), (std::vector<int32_t>{2}));
  EXPECT_EQ(ids_of(b), (std::vector<int32_t>{2, 3}));

  resultset out;
  intersect_into(out, five, nine);
  EXPECT_EQ(ids_of(out), (std::vector<int32_t>{3, 700}));
  intersect_into(out, out, two);
  EXPECT_EQ(ids_of(out), (std::vector<int32_t>{3, 700}));
  intersect_into(out, out, none);
  EXPECT_TRUE(out.empty());
}
