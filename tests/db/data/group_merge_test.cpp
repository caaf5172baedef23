// Merging of equal groups: which pairs merge by equal words or equal
// members, what the absorbing group keeps, and what stays apart.
#include "db/data/group_merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/db/data/permission_fixture.h"

namespace {

using permission_test::permission_dir;
using lines = std::vector<std::string>;

class group_merge : public permission_dir {
 protected:
  void SetUp() override {
    permission_dir::SetUp();
    d = add_domain("a.example");
    for (const char* name : {"200", "201", "202", "203"})
      accounts.push_back(add_account(d, "extensions", name));
  }

  // A group as its rows: words and members may repeat; access rows are
  // written in the order given.
  int32_t make_group(const char* name, const char* scope, const std::vector<const char*>& words,
                     const std::vector<int>& members, const std::vector<int>& access = {}) {
    const int32_t g = row(groups, {{"name", name}, {"domain", std::to_string(d)}, {"scope", scope}});
    for (const char* w : words) row(group_permissions, {{"ref", std::to_string(g)}, {"name", w}});
    for (int m : members)
      row(group_members, {{"ref", std::to_string(g)}, {"user", std::to_string(accounts[m])}});
    for (int a : access)
      row(group_access, {{"ref", std::to_string(g)}, {"user", std::to_string(accounts[a])}});
    return g;
  }

  int32_t d = 0;
  std::vector<int32_t> accounts;  // 200, 201, 202, 203
};

TEST_F(group_merge, NeverWithItself) {
  const int32_t g = make_group("g", "public", {"teach"}, {0});
  EXPECT_FALSE(merge_groups(g, g));
  EXPECT_TRUE(groups.row_exists(g));
}

TEST_F(group_merge, SameWordsJoinMembersIntoTheLowerId) {
  const int32_t a = make_group("a", "public", {"teach"}, {0});
  const int32_t b = make_group("b", "public", {"teach"}, {1});
  merge_equal_groups(d);
  EXPECT_EQ(view(d), lines({"|public|teach|200 201|"}));
  EXPECT_TRUE(groups.row_exists(a));
  EXPECT_FALSE(groups.row_exists(b));
  // The deleted group's own rows go with it.
  EXPECT_TRUE(group_members.select(str("ref"), str::str_int(b)).empty());
  EXPECT_TRUE(group_permissions.select(str("ref"), str::str_int(b)).empty());
}

TEST_F(group_merge, SameMembersJoinWords) {
  make_group("a", "public", {"teach"}, {0});
  make_group("b", "public", {"barge"}, {0});
  merge_equal_groups(d);
  EXPECT_EQ(view(d), lines({"|public|barge teach|200|"}));
}

TEST_F(group_merge, ThreeGroupsBecomeOne) {
  make_group("a", "public", {"teach"}, {0});
  make_group("b", "public", {"teach"}, {1});
  make_group("c", "public", {"teach"}, {2});
  merge_equal_groups(d);
  EXPECT_EQ(view(d), lines({"|public|teach|200 201 202|"}));
}

TEST_F(group_merge, ScopesDecide) {
  struct scope_case {
    const char* name;
    const char* scope_a;
    std::vector<int> access_a;
    const char* scope_b;
    std::vector<int> access_b;
    bool merged;
  } cases[] = {
      {"public and specific", "public", {}, "specific", {0}, false},
      {"specific and except", "specific", {2}, "except", {2}, false},
      {"same access, other order", "specific", {2, 3}, "specific", {3, 2}, true},
      {"other access", "specific", {2}, "specific", {3}, false},
      {"repeated access row", "specific", {2, 2}, "specific", {2}, false},
      {"other scope words", "", {}, "", {}, true},
  };
  for (const scope_case& c : cases) {
    SCOPED_TRACE(c.name);
    groups.clear();
    group_members.clear();
    group_access.clear();
    group_permissions.clear();
    const int32_t a = make_group("a", c.scope_a, {"blf"}, {0}, c.access_a);
    const int32_t b = make_group("b", c.scope_b, {"blf"}, {1}, c.access_b);
    EXPECT_EQ(groups_same_scope(a, b), c.merged);
    merge_equal_groups(d);
    EXPECT_EQ(groups.row_exists(b), !c.merged);
    EXPECT_EQ(groups.get(a, str("name")).empty(), c.merged);
  }
}

TEST_F(group_merge, RepeatedWordRowsDiffer) {
  const int32_t a = make_group("a", "public", {"pickup", "pickup"}, {0});
  const int32_t b = make_group("b", "public", {"pickup"}, {1});
  EXPECT_FALSE(groups_same_permissions(a, b));
  EXPECT_FALSE(merge_groups(a, b));
  EXPECT_FALSE(merge_groups(b, a));
  EXPECT_EQ(view(d), lines({"a|public|pickup|200|", "b|public|pickup|201|"}));
}

TEST_F(group_merge, MembersCompareAsSets) {
  const int32_t a = make_group("a", "public", {"teach"}, {0, 1});
  const int32_t b = make_group("b", "public", {"barge"}, {1, 0});
  const int32_t c = make_group("c", "public", {"mixin"}, {0, 0});
  EXPECT_TRUE(groups_same_members(a, b));
  EXPECT_FALSE(groups_same_members(a, c));
}

}  // namespace
