#include "db/data/moh_list.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/app/control_test_util.h"

using namespace control_test;

namespace {

TEST(DefaultMusicOnHold, EmptyTableGetsThreeFileSources) {
  control_side side;
  const str other("seek");
  create_default_mohs();
  ASSERT_EQ(mohs.row_count(), 3);
  const char* const files[] = {"moh.wav", "moh2.wav", "moh3.wav"};
  int32_t id = mohs.first();
  int32_t previous = 0;
  for (const char* f : files) {
    SCOPED_TRACE(f);
    ASSERT_NE(id, 0);
    EXPECT_GT(id, previous);
    EXPECT_EQ(text_of(mohs.get(id, str("name"))), f);
    EXPECT_EQ(text_of(mohs.get(id, str("type"))), "file");
    EXPECT_EQ(text_of(mohs.get(id, str("file"))), f);
    EXPECT_TRUE(mohs.get(id, other).empty());
    std::map<str, str> cells;
    mohs.get_row_map(id, cells);
    int filled = 0;
    for (const auto& cell : cells) filled += cell.second.empty() ? 0 : 1;
    EXPECT_EQ(filled, 3) << "all other columns stay empty";
    previous = id;
    id = mohs.next(id);
  }
  create_default_mohs();
  EXPECT_EQ(mohs.row_count(), 3) << "a second run adds nothing";
}

TEST(DefaultMusicOnHold, AnyRowKeepsTheTableAsItIs) {
  control_side side;
  const int32_t id = mohs.create_row(false);
  mohs.set(id, str("name"), str("jazz"), false, false);
  create_default_mohs();
  EXPECT_EQ(mohs.row_count(), 1);
  EXPECT_EQ(text_of(mohs.get(id, str("name"))), "jazz");
}

}  // namespace
