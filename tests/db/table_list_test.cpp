// Backward and three-condition walks on fixed tables, value listings,
// column names and a table's line of the memory report (checked with
// python3's json module).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "db/table.h"
#include "tests/support/python_peer.h"
#include "tests/support/test_util.h"

namespace {

std::vector<std::string> listed(const std::vector<str>& values) { return to_std(values); }

TEST(TableList, LastAndPrevAcrossPages) {
  table t(false);
  t.add_column("a");
  EXPECT_EQ(t.last(), 0);
  for (int32_t id : {3, 9, 1024, 1500, 5000}) t.set(id, "a", "v", false, false);
  EXPECT_EQ(t.last(), 5000);
  // From the lowest id of a page to the highest of the nearest lower page
  // with rows, over page numbers without rows.
  EXPECT_EQ(t.prev(5000), 1500);
  EXPECT_EQ(t.prev(1024), 9);
  EXPECT_EQ(t.prev(3), 0);
  t.delete_row(5000);
  EXPECT_EQ(t.last(), 1500);
  t.delete_row(1500);
  t.delete_row(1024);
  EXPECT_EQ(t.last(), 9);
}

// Pairs in either order give the same row whichever column has the index,
// and only the first pair's index is consulted.
TEST(TableList, IndexOnEitherColumnGivesTheSameAnswer) {
  for (int indexed = 0; indexed < 3; indexed++) {
    SCOPED_TRACE(indexed);
    table t(false);
    t.add_column("kind", indexed == 1);
    t.add_column("user", indexed == 2);
    const std::tuple<int32_t, const char*, const char*> rows[] = {
        {2, "a", "7"}, {5, "a", "8"}, {1030, "b", "7"}, {2100, "a", "7"}, {2101, "a", "8"}};
    for (const auto& [id, kind, user] : rows) {
      t.set(id, "kind", kind, false, false);
      t.set(id, "user", user, false, false);
    }
    EXPECT_EQ(t.last_where2("kind", "a", "user", "7"), 2100);
    EXPECT_EQ(t.last_where2("user", "7", "kind", "a"), 2100);
    EXPECT_EQ(t.first_where2("kind", "a", "user", "8"), 5);
    EXPECT_EQ(t.first_where2("user", "8", "kind", "a"), 5);
    EXPECT_EQ(t.last_where2("kind", "c", "user", "7"), 0);
    EXPECT_EQ(t.last_where("kind", "a"), 2101);
    EXPECT_EQ(t.prev_where(2100, "kind"), 5);
    EXPECT_EQ(t.prev_where(2, "kind"), 0);
    EXPECT_EQ(t.prev_where2(2100, "user", "kind"), 2);
    EXPECT_EQ(t.next_where2(2, "kind", "user"), 2100);
    EXPECT_EQ(t.next_where2(2100, "kind", "user"), 0);
  }
}

// Values match byte for byte: the empty value only empty cells, no case
// folding, numbers as text.
TEST(TableList, ValuesMatchExactly) {
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "indexed" : "not indexed");
    table t(false);
    t.add_column("v", indexed);
    t.add_column("w");
    const std::pair<int32_t, const char*> rows[] = {{1, "10"},   {2, "010"}, {3, "Work"},
                                                    {4, "work"}, {5, ""},    {1100, ""}};
    for (const auto& [id, value] : rows) {
      t.set(id, "v", value, false, false);
      t.set(id, "w", "z", false, false);
    }
    struct {
      const char* value;
      int32_t first, last;
    } cases[] = {{"10", 1, 1},  {"010", 2, 2},  {"Work", 3, 3}, {"work", 4, 4},
                 {"", 5, 1100}, {"WORK", 0, 0}, {"10 ", 0, 0}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.value);
      EXPECT_EQ(t.first_where("v", c.value), c.first);
      EXPECT_EQ(t.last_where("v", c.value), c.last);
      EXPECT_EQ(t.first_where3("w", "z", "v", c.value, "w", "z"), c.first);
      EXPECT_EQ(t.last_where3("v", c.value, "w", "z", "v", c.value), c.last);
    }
  }
}

// Address-book categories in use for one user, or for a domain's shared
// entries (user empty).
TEST(TableList, ValueListings) {
  table t(false);
  t.add_column("category", true);
  t.add_column("domain");
  t.add_column("user");
  t.add_column("plain");
  struct entry {
    int32_t id;
    const char* category;
    const char* domain;
    const char* user;
  } entries[] = {
      {1, "Work", "3", "17"},  {2, "Family", "3", "17"}, {3, "", "3", "17"},
      {4, "Work", "3", "17"},  {5, "Golf", "3", "18"},   {1030, "Club", "3", ""},
      {2050, "Work", "3", ""}, {2051, "Club", "4", ""},  {3000, "Family", "4", "17"},
  };
  for (const auto& e : entries) {
    t.set(e.id, "category", e.category, false, false);
    t.set(e.id, "domain", e.domain, false, false);
    t.set(e.id, "user", e.user, false, false);
  }
  std::vector<str> out = {"stale"};
  t.collect_column_values2("category", "user", "17", out);
  EXPECT_EQ(listed(out), (std::vector<std::string>{"", "Family", "Work"}));
  t.collect_column_values("category", "domain", "3", "user", "", out);
  EXPECT_EQ(listed(out), (std::vector<std::string>{"Club", "Work"}));
  t.collect_column_values("category", "domain", "3", "user", "17", out);
  EXPECT_EQ(listed(out), (std::vector<std::string>{"", "Family", "Work"}));
  t.column_values("category", out);
  EXPECT_EQ(listed(out), (std::vector<std::string>{"", "Club", "Family", "Golf", "Work"}));

  // Empty lists: a collected column without an index or unknown, a further
  // column unknown, no row passing.
  const std::vector<std::vector<str>> empties = [&] {
    std::vector<std::vector<str>> lists(6, std::vector<str>{"stale"});
    t.column_values("plain", lists[0]);
    t.column_values("nope", lists[1]);
    t.collect_column_values2("domain", "user", "17", lists[2]);
    t.collect_column_values2("category", "nope", "", lists[3]);
    t.collect_column_values("category", "domain", "3", "nope", "", lists[4]);
    t.collect_column_values("category", "domain", "9", "user", "", lists[5]);
    return lists;
  }();
  for (size_t i = 0; i < empties.size(); i++) EXPECT_TRUE(empties[i].empty()) << "list " << i;

  EXPECT_EQ(listed(t.column_names()),
            (std::vector<std::string>{"category", "domain", "plain", "user"}));
  EXPECT_TRUE(table(false).column_names().empty());
}

TEST(TableList, MeminfoText) {
  table t(false);
  EXPECT_EQ(to_std(t.meminfo()), R"({"idx":1,"size":0,"col":0,"lookup":{}})");
  t.add_column("domain", true);
  for (const char* name : {"a", "b"}) t.add_column(name);
  t.add_column("name", true);
  for (const char* name : {"c", "d"}) t.add_column(name);
  for (int32_t id = 1; id <= 12; id++) {
    if (id == 2 || id == 7) continue;
    t.set(id, "domain", id < 6 ? "1" : "2", false, false);
    t.set(id, "name", str::str_int(id < 11 ? id : 11), false, false);
  }
  EXPECT_EQ(to_std(t.meminfo()), R"({"idx":13,"size":10,"col":6,"lookup":{"domain":2,"name":9}})");
}

// Column names that need escaping still give one JSON object, as python
// reads it.
TEST(TableList, MeminfoIsJson) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 is not on PATH";
  table t(false);
  const std::string odd = "q\"uo\\te\n\x01 \xc3\xa9";
  t.add_column("z", true);
  t.add_column(from_std(odd), true);
  t.add_column("plain");
  t.set(4, "z", "1", false, false);
  t.set(2049, "z", "2", false, false);
  t.set(2049, from_std(odd), "x", false, false);
  const std::string script =
      "import sys, json\n"
      "o = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
      "assert list(o) == ['idx', 'size', 'col', 'lookup']\n"
      "print(o['idx'], o['size'], o['col'], json.dumps(list(o['lookup'].items())))\n";
  const std::string answer = python_peer::script_output(script, to_std(t.meminfo()));
  EXPECT_EQ(answer, "2050 2 3 [[\"z\", 2], [\"q\\\"uo\\\\te\\n\\u0001 \\u00e9\", 2]]\n")
      << to_std(t.meminfo());
}

}  // namespace
