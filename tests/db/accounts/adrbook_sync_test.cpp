#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "db/accounts/adrbook_sync.h"
#include "system/failover_standin.h"
#include "tests/db/accounts/account_removal_fixture.h"
#include "tests/support/standin_records.h"
#include "tests/support/test_util.h"
#include "web/user_caches_standin.h"

namespace {

using account_removal_test::account_tables;

int saves_notified = 0;
void count_save(const str&, int32_t) { ++saves_notified; }

// Entries are written into row files here, so that the save of each call
// is seen on disk and through the change notification.
class adrbook_sync : public account_tables {
 protected:
  void SetUp() override {
    account_tables::SetUp();
    saved_name = adrbook.name;
    set_failover_state(false, true);
    adrbook.name = from_std(dir.file("adrbook"));
    adrbook.set_persist(true);
    adrbook.set_on_change(count_save);
    saves_notified = 0;
  }
  void TearDown() override {
    adrbook.set_persist(false);
    adrbook.name = saved_name;
    account_tables::TearDown();
  }

  // The number cells of one entry and the cells the sync must not touch.
  static std::map<std::string, std::string> cells_of(int32_t id) {
    std::map<std::string, std::string> out;
    std::map<str, str> row;
    adrbook.get_row_map(id, row);
    for (const auto& cell : row)
      if (!cell.second.empty()) out[to_std(cell.first)] = to_std(cell.second);
    return out;
  }
  static std::vector<int32_t> entries_of(const char* account) {
    std::vector<int32_t> out;
    for (int32_t id : adrbook.select("user", account)) out.push_back(id);
    return out;
  }
  std::string row_file(int32_t id) const {
    return file_text(to_std(adrbook.name) + "/" + std::to_string(id) + ".xml");
  }

  str saved_name;
};

TEST_F(adrbook_sync, a_new_contact_becomes_a_saved_entry_of_the_account) {
  adrbook_sync_contact("3", "17", "Ann", "Lee", "+1 (555) 010-0", "0170 22");
  ASSERT_EQ(entries_of("17").size(), 1u);
  const int32_t id = entries_of("17")[0];
  EXPECT_EQ(cells_of(id), (std::map<std::string, std::string>{{"domain", "3"},
                                                               {"user", "17"},
                                                               {"first", "Ann"},
                                                               {"name", "Lee"},
                                                               {"display_number", "+1 (555) 010-0"},
                                                               {"number", "+15550100"},
                                                               {"mobile", "017022"}}));
  EXPECT_NE(row_file(id).find("+15550100"), std::string::npos);
  EXPECT_EQ(saves_notified, 1);
  EXPECT_EQ(adrbook_cache_drops, (std::map<int32_t, int>{{17, 1}}));
}

TEST_F(adrbook_sync, an_existing_entry_gets_new_numbers_and_keeps_the_rest) {
  const int32_t id = add_row(adrbook, {{"domain", "3"},
                                       {"user", "17"},
                                       {"first", "Ann"},
                                       {"name", "Lee"},
                                       {"display_number", "1"},
                                       {"number", "1"},
                                       {"mobile", "2"},
                                       {"display_mobile", "kept mobile"},
                                       {"fax", "kept fax"},
                                       {"company", "ACME"},
                                       {"email", "ann@example.com"}});
  adrbook_sync_contact("3", "17", "Ann", "Lee", "", "0170-9");
  EXPECT_EQ(entries_of("17"), std::vector<int32_t>{id});
  EXPECT_EQ(cells_of(id), (std::map<std::string, std::string>{{"domain", "3"},
                                                               {"user", "17"},
                                                               {"first", "Ann"},
                                                               {"name", "Lee"},
                                                               {"display_number", "0170-9"},
                                                               {"number", "01709"},
                                                               {"mobile", "01709"},
                                                               {"display_mobile", "kept mobile"},
                                                               {"fax", "kept fax"},
                                                               {"company", "ACME"},
                                                               {"email", "ann@example.com"}}));
  EXPECT_NE(row_file(id).find("01709"), std::string::npos);
  EXPECT_EQ(saves_notified, 1);
  // The account's cached listing shows the old numbers until it is dropped.
  EXPECT_EQ(adrbook_cache_drops, (std::map<int32_t, int>{{17, 1}}));
}

TEST_F(adrbook_sync, contacts_are_told_apart_by_exact_names_and_by_account) {
  struct call {
    const char* account;
    const char* first;
    const char* last;
  };
  const std::vector<call> calls = {
      {"17", "Ann", "Lee"}, {"17", "ann", "Lee"}, {"17", "Ann", "LEE"},
      {"18", "Ann", "Lee"}, {"17", "Ann", "Lee"}, {"17", "", ""},
      {"17", "", ""},
  };
  for (const call& c : calls) adrbook_sync_contact("3", c.account, c.first, c.last, "5", "");
  std::vector<std::string> names;
  for (int32_t id : entries_of("17"))
    names.push_back(to_std(adrbook.get(id, "first")) + "/" + to_std(adrbook.get(id, "name")));
  EXPECT_EQ(names, (std::vector<std::string>{"Ann/Lee", "ann/Lee", "Ann/LEE", "/"}));
  ASSERT_EQ(entries_of("18").size(), 1u);
  EXPECT_EQ(adrbook.get(entries_of("18")[0], "domain"), str("3"));
}

TEST_F(adrbook_sync, the_entry_is_looked_for_in_the_accounts_book_of_that_domain) {
  // Same names, but in the shared book and in the account's entries of
  // another domain: neither is the account's entry here.
  const int32_t shared = add_row(adrbook, {{"domain", "3"}, {"first", "Ann"}, {"name", "Lee"}});
  const int32_t elsewhere =
      add_row(adrbook, {{"domain", "4"}, {"user", "17"}, {"first", "Ann"}, {"name", "Lee"}});
  adrbook_sync_contact("3", "17", "Ann", "Lee", "5", "");
  EXPECT_EQ(adrbook.get(shared, "number"), str());
  EXPECT_EQ(adrbook.get(elsewhere, "number"), str());
  EXPECT_EQ(adrbook.row_count(), 3);
}

TEST_F(adrbook_sync, of_two_equal_entries_the_newer_one_receives_the_numbers) {
  const int32_t older =
      add_row(adrbook, {{"domain", "3"}, {"user", "17"}, {"first", "Ann"}, {"name", "Lee"}});
  const int32_t newer =
      add_row(adrbook, {{"domain", "3"}, {"user", "17"}, {"first", "Ann"}, {"name", "Lee"}});
  adrbook_sync_contact("3", "17", "Ann", "Lee", "123", "456");
  EXPECT_EQ(adrbook.get(older, "number"), str());
  EXPECT_EQ(adrbook.get(newer, "number"), str("123"));
  EXPECT_EQ(adrbook.get(newer, "mobile"), str("456"));
}

TEST_F(adrbook_sync, numbers_are_cleaned_but_shown_as_received) {
  struct row {
    const char* office;
    const char* mobile;
    const char* display_number;
    const char* number;
    const char* stored_mobile;
  };
  const std::vector<row> rows = {
      {"030 12-34", "0170 5", "030 12-34", "0301234", "01705"},
      {"", "+49 170 5", "+49 170 5", "+491705", "+491705"},
      {"SIP:Bob@Example.COM", "", "SIP:Bob@Example.COM", "sip:bob@example.com", ""},
      {"", "", "", "", ""},
      {"12+3", "x\"y\\", "12+3", "12+3", "x\"y\\"},
  };
  for (size_t k = 0; k < rows.size(); k++) {
    SCOPED_TRACE(rows[k].office);
    const std::string first = "n" + std::to_string(k);
    adrbook_sync_contact("3", "17", from_std(first), "x", rows[k].office, rows[k].mobile);
    const int32_t id = adrbook.find("first", from_std(first));
    ASSERT_NE(id, 0);
    EXPECT_EQ(to_std(adrbook.get(id, "display_number")), rows[k].display_number);
    EXPECT_EQ(to_std(adrbook.get(id, "number")), rows[k].number);
    EXPECT_EQ(to_std(adrbook.get(id, "mobile")), rows[k].stored_mobile);
  }
}

}  // namespace
