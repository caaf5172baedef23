#include "db/accounts/wipe_list.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "db/schema/tables.h"
#include "tests/db/accounts/group_tables_fixture.h"
#include "tests/support/deletion_records.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_util.h"

namespace {

using group_test::s;

class wipe_list : public group_test::group_tables {
 protected:
  static std::vector<std::pair<int32_t, std::string>> deleted() {
    std::vector<std::pair<int32_t, std::string>> out;
    for (const posted_file_deletion& d : deletion_recorder::files())
      out.emplace_back(d.domain, to_std(d.file));
    return out;
  }
  static std::vector<std::string> listed_names() {
    std::vector<std::string> out;
    for (int32_t row : wipers.all_rows()) out.push_back(to_std(wipers.get(row, s("name"))));
    return out;
  }

  deletion_recorder recorder;
};

using deletions = std::vector<std::pair<int32_t, std::string>>;

TEST_F(wipe_list, registering_again_moves_the_file_to_the_new_context) {
  add_wipe_file(3, s("c:1"), s("recordings/conf1.wav"));
  add_wipe_file(4, s("c:2"), s("recordings/conf1.wav"));
  ASSERT_EQ(wipers.row_count(), 1);
  const int32_t row = wipers.first();
  EXPECT_EQ(wipers.get(row, s("context")), s("c:2"));
  EXPECT_EQ(wipers.get(row, s("domain")), s("3"));  // the domain stays
  wipe_context_files(s("c:1"));
  EXPECT_TRUE(deletion_recorder::files().empty());
  EXPECT_EQ(wipers.row_count(), 1);
  wipe_context_files(s("c:2"));
  EXPECT_EQ(deleted(), (deletions{{3, "recordings/conf1.wav"}}));
  EXPECT_EQ(wipers.row_count(), 0);
}

TEST_F(wipe_list, wiping_a_context_deletes_its_files_in_row_order) {
  add_wipe_file(5, s("c:9"), s("b.wav"));
  add_wipe_file(6, s("c:8"), s("keep.wav"));
  add_wipe_file(7, s("c:9"), s("a.wav"));
  add_wipe_file(7, s("C:9"), s("case.wav"));
  wipe_context_files(s("c:9"));
  EXPECT_EQ(deleted(), (deletions{{5, "b.wav"}, {7, "a.wav"}}));
  EXPECT_EQ(listed_names(), (std::vector<std::string>{"keep.wav", "case.wav"}));
}

TEST_F(wipe_list, wiping_an_unknown_or_empty_context_does_nothing) {
  add_wipe_file(1, s("c:1"), s("x.wav"));
  wipe_context_files(s("c:404"));
  wipe_context_files(str());
  EXPECT_TRUE(deletion_recorder::files().empty());
  EXPECT_EQ(wipers.row_count(), 1);
}

TEST_F(wipe_list, start_up_wipe_spares_files_of_record_but_empties_the_list) {
  add_wipe_file(1, s("c:1"), s("one.wav"));
  add_wipe_file(2, s("record"), s("kept.wav"));
  add_wipe_file(3, s("Record"), s("two.wav"));
  add_wipe_file(4, s(""), s("three.wav"));
  // A row with an unreadable domain still gets its file deleted.
  const int32_t odd = wipers.create_row(false);
  wipers.set(odd, s("name"), s("odd.wav"), false, false);
  wipers.set(odd, s("domain"), s("x"), false, false);
  wipers.set(odd, s("context"), s("c:2"), false, false);
  wipe_pending_files();
  EXPECT_EQ(deleted(),
            (deletions{{1, "one.wav"}, {3, "two.wav"}, {4, "three.wav"}, {0, "odd.wav"}}));
  EXPECT_EQ(wipers.row_count(), 0);
  wipe_pending_files();  // nothing left to do
  EXPECT_EQ(deletion_recorder::files().size(), 4u);
}

// The list is written at once, so it survives a restart.
TEST_F(wipe_list, every_registration_is_saved_at_once) {
  temp_dir dir;
  ASSERT_TRUE(dir.create("wipe_list_"));
  const str saved_name = wipers.name;
  wipers.name = from_std(dir.file("wipers"));
  wipers.set_persist(true);
  add_wipe_file(2, s("c:5"), s("recordings/conf5.wav"));
  const int32_t row = wipers.first();
  const std::string file = file_text(dir.file("wipers/" + std::to_string(row) + ".xml"));
  add_wipe_file(2, s("c:6"), s("recordings/conf5.wav"));
  const std::string moved = file_text(dir.file("wipers/" + std::to_string(row) + ".xml"));
  wipe_context_files(s("c:6"));
  const std::string gone = file_text(dir.file("wipers/" + std::to_string(row) + ".xml"));
  wipers.set_persist(false);
  wipers.name = saved_name;
  EXPECT_NE(file.find("recordings/conf5.wav"), std::string::npos) << file;
  EXPECT_NE(file.find("c:5"), std::string::npos) << file;
  EXPECT_NE(moved.find("c:6"), std::string::npos) << moved;
  EXPECT_TRUE(gone.empty());
}

}  // namespace
