#include "pbx/user_macs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/user_mac_rows.h"

namespace {

std::vector<int32_t> rows_of(uint32_t account) {
  std::vector<int32_t> out;
  for (int32_t r : user_mac_rows(account)) out.push_back(r);
  return out;
}

// The index is process-wide: each test uses account and row ids of its own
// and leaves no entries behind.
TEST(user_macs, FollowsEveryChangeOfARowsUserCell) {
  const int base = user2mac_size();
  set_user_macs(9, str(), str("12"));
  EXPECT_EQ(rows_of(12), std::vector<int32_t>{9});
  set_user_macs(9, str("12"), str("12 7"));
  EXPECT_EQ(rows_of(7), std::vector<int32_t>{9});
  EXPECT_EQ(rows_of(12), std::vector<int32_t>{9}) << "listed by both texts: kept";
  set_user_macs(9, str("12 7"), str("7"));
  EXPECT_TRUE(rows_of(12).empty());
  EXPECT_EQ(rows_of(7), std::vector<int32_t>{9});
  EXPECT_EQ(user2mac_size(), base + 1);
  set_user_macs(9, str("7"), str());
  EXPECT_TRUE(rows_of(7).empty());
  EXPECT_EQ(user2mac_size(), base) << "an emptied set loses its entry";
}

TEST(user_macs, BlanksAndRepeatsDoNotMatter) {
  const char* texts[] = {"21 22", "  21   22 ", "21 21 22", "22 21"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    set_user_macs(30, str(), str(text));
    set_user_macs(31, str(), str("21"));
    EXPECT_EQ(rows_of(21), (std::vector<int32_t>{30, 31}));
    EXPECT_EQ(rows_of(22), std::vector<int32_t>{30});
    set_user_macs(30, str(text), str());
    set_user_macs(31, str("21"), str());
    EXPECT_TRUE(rows_of(21).empty());
    EXPECT_TRUE(rows_of(22).empty());
  }
}

TEST(user_macs, DisagreementsAndSnapshots) {
  set_user_macs(40, str("41"), str());  // the cell listed an account the index never had
  EXPECT_TRUE(rows_of(41).empty());

  set_user_macs(40, str(), str("42"));
  const resultset before = user_mac_rows(42);
  set_user_macs(41, str(), str("42"));
  EXPECT_EQ(before.size(), 1u) << "a set handed out earlier keeps its content";
  EXPECT_EQ(user_mac_rows(42).size(), 2u);

  resultset untouched = resultset::resultset_one(5);
  get_user_macs(43, untouched);
  EXPECT_TRUE(untouched.contains(5)) << "an account without rows leaves the caller's set";
  set_user_macs(40, str("42"), str());
  set_user_macs(41, str("42"), str());
}

}  // namespace
