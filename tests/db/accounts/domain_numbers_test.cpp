#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "db/accounts/account_settings.h"
#include "db/accounts/domain_numbers.h"
#include "pbx/trunks/trunk_setup.h"
#include "tests/db/accounts/account_removal_fixture.h"
#include "tests/support/posted_messages.h"
#include "tests/support/soap_fields.h"
#include "tests/support/standin_records.h"
#include "tests/support/test_util.h"
#include "web/user_caches_standin.h"

namespace {

using account_removal_test::account_tables;

class domain_numbers : public account_tables {
 protected:
  void SetUp() override {
    account_tables::SetUp();
    cells_persist = cells.persist;
    cells.set_persist(false);
    cells.clear();
    posted_down.clear();
    domain = add_domain({"example.com"});
    other = add_domain({"other.example.com"});
  }
  void TearDown() override {
    cells.clear();
    cells.set_persist(cells_persist);
    posted_down.clear();
    account_tables::TearDown();
  }

  static int32_t alias_row(int32_t domain_id, const char* display, const char* name) {
    int32_t row = add_row(user_alias, {{"domain", str::str_int(domain_id)},
                                       {"display", display},
                                       {"name", name}});
    return row;
  }
  static std::string name_of(int32_t alias) { return to_std(user_alias.get(alias, "name")); }
  static std::vector<std::string> cell_numbers(int32_t account) {
    std::vector<std::string> out;
    for (int32_t id : cells.select("user", str::str_int(account)))
      out.push_back(to_std(cells.get(id, "number")) + "/" + to_std(cells.get(id, "out")));
    return out;
  }
  // Every cell of the tables the update may write, to show what it left.
  static std::vector<std::string> snapshot() {
    std::vector<std::string> out;
    for (table* t : {&user_alias, &adrbook, &cells, &extensions, &users, &trunks})
      for (int32_t id = t->first(); id; id = t->next(id))
        for (const str& column : t->column_names())
          out.push_back(to_std(t->name) + ":" + std::to_string(id) + ":" + to_std(column) + "=" +
                        to_std(t->get(id, column)));
    return out;
  }

  bool cells_persist = false;
  int32_t domain = 0;
  int32_t other = 0;
};

TEST_F(domain_numbers, aliases_take_the_normalised_display_unless_the_global_number_is_taken) {
  struct row {
    int32_t domain;
    const char* display;
    const char* name_before;
    const char* name_after;
  };
  // Rows are created in this order, so the update visits them in it too.
  const std::vector<row> rows = {
      {2, "+49 30 999", "+4930999", "+4930999"},           // other domain: owns the number
      {1, "+49 (30) 999", "old-a", "old-a"},              // taken in another domain
      {1, "+1 555-0100", "old-b", "+15550100"},           // free global number
      {1, "+1/555.0100", "old-c", "old-c"},               // taken by the row just before
      {1, "+4930 777", "+4930777", "+4930777"},           // already its own name
      {1, "41", "old-d", "41"},                           // short number
      {1, "0 30 12 34 56", "old-e", "030123456"},         // long number, no global form here
      {1, "Sales.Team", "old-f", "sales.team"},           // letters: lower-cased copy
      {1, "", "keep-g", "keep-g"},                        // no display
      {2, "77", "other-h", "other-h"},                    // other domain: untouched
  };
  std::vector<int32_t> ids;
  for (const row& r : rows)
    ids.push_back(alias_row(r.domain == 1 ? domain : other, r.display, r.name_before));
  update_domain_numbers(domain, false);
  for (size_t k = 0; k < rows.size(); k++) {
    SCOPED_TRACE(rows[k].display);
    EXPECT_EQ(name_of(ids[k]), rows[k].name_after);
    EXPECT_EQ(to_std(user_alias.get(ids[k], "display")), rows[k].display);
  }
}

TEST_F(domain_numbers, address_book_numbers_follow_their_display_forms) {
  const int32_t ext = add_account(domain, "extensions", {"41"});
  const int32_t shared = add_row(adrbook, {{"domain", str::str_int(domain)},
                                           {"display_number", "030 / 123-4"},
                                           {"number", "old"},
                                           {"display_mobile", ""},
                                           {"mobile", "0170keep"},
                                           {"display_fax", "(089) 55.66"},
                                           {"fax", "old-fax"}});
  const int32_t personal = add_row(adrbook, {{"domain", str::str_int(domain)},
                                             {"user", str::str_int(ext)},
                                             {"display_number", "SIP:Alice@Example.com"},
                                             {"display_mobile", "+44 7700 900"},
                                             {"number", "x"}});
  const int32_t foreign = add_row(adrbook, {{"domain", str::str_int(other)},
                                            {"display_number", "030 1"},
                                            {"number", "untouched"}});
  update_domain_numbers(domain, false);
  EXPECT_EQ(to_std(adrbook.get(shared, "number")), "0301234");
  EXPECT_EQ(to_std(adrbook.get(shared, "mobile")), "0170keep");
  EXPECT_EQ(to_std(adrbook.get(shared, "fax")), "0895566");
  EXPECT_EQ(to_std(adrbook.get(shared, "display_number")), "030 / 123-4");
  EXPECT_EQ(to_std(adrbook.get(personal, "number")), "sip:alice@example.com");
  EXPECT_EQ(to_std(adrbook.get(personal, "mobile")), "+447700900");
  EXPECT_EQ(to_std(adrbook.get(personal, "fax")), "");
  EXPECT_EQ(to_std(adrbook.get(foreign, "number")), "untouched");
  // The indexed columns find the rows under their new numbers.
  EXPECT_EQ(adrbook.find("number", "0301234"), shared);
  EXPECT_EQ(adrbook.find("number", "old"), 0);
  EXPECT_EQ(adrbook_domain_cache_drops[domain], 1);
  EXPECT_EQ(adrbook_domain_cache_drops.count(other), 0u);
}

TEST_F(domain_numbers, cell_phone_index_is_rebuilt_only_where_it_is_missing) {
  const int32_t has_cells = add_account(domain, "extensions", {"40"});
  extensions.set(settings_row(has_cells), "cell_dis", "0170 1", false, false);
  add_row(cells, {{"user", str::str_int(has_cells)}, {"number", "stale"}, {"out", "true"}});
  const int32_t missing = add_account(domain, "extensions", {"41"});
  extensions.set(settings_row(missing), "cell_dis", "0170-1 0171", false, false);
  extensions.set(settings_row(missing), "cell_in", "(089)-2", false, false);
  const int32_t only_in = add_account(domain, "extensions", {"42"});
  extensions.set(settings_row(only_in), "cell_in", "0172", false, false);
  users.set(only_in, "disabled", "true", false, false);  // disabled ones too
  const int32_t empty = add_account(domain, "extensions", {"43"});
  const int32_t hunt = add_account(domain, "hunts", {"44"});
  const int32_t foreign = add_account(other, "extensions", {"45"});
  extensions.set(settings_row(foreign), "cell_dis", "0173", false, false);

  update_domain_numbers(domain, false);
  EXPECT_EQ(cell_numbers(has_cells), std::vector<std::string>{"stale/true"});
  EXPECT_EQ(cell_numbers(missing),
            (std::vector<std::string>{"01701/true", "0171/true", "0892/false"}));
  EXPECT_EQ(cell_numbers(only_in), std::vector<std::string>{"0172/false"});
  EXPECT_TRUE(cell_numbers(empty).empty());
  EXPECT_TRUE(cell_numbers(hunt).empty());
  EXPECT_TRUE(cell_numbers(foreign).empty());
  // The lists themselves are written back as they were.
  EXPECT_EQ(to_std(extensions.get(settings_row(missing), "cell_dis")), "0170-1 0171");
  EXPECT_EQ(to_std(extensions.get(settings_row(missing), "cell_in")), "(089)-2");
}

TEST_F(domain_numbers, trunks_are_refreshed_only_when_asked) {
  const int32_t t1 = add_row(trunks, {{"domain", str::str_int(domain)}, {"name", "t1"}});
  add_row(trunks, {{"domain", str::str_int(other)}, {"name", "t2"}});
  update_domain_numbers(domain, false);
  EXPECT_TRUE(posted_down.empty());
  update_domain_numbers(domain, true);
  ASSERT_EQ(posted_down.size(), 1u);
  const soap_fields m = read_soap(posted_down[0]);
  EXPECT_EQ(m.kind, 61);
  EXPECT_EQ(m.all(85), std::vector<std::string>{std::to_string(t1)});
}

TEST_F(domain_numbers, an_empty_domain_only_drops_the_cached_listings) {
  alias_row(other, "+4930 1", "old");
  add_row(adrbook, {{"domain", str::str_int(other)}, {"display_number", "1 2"}});
  const std::vector<std::string> before = snapshot();
  update_domain_numbers(domain, false);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(adrbook_domain_cache_drops, (std::map<int32_t, int>{{domain, 1}}));
  EXPECT_TRUE(adrbook_cache_drops.empty());
}

TEST_F(domain_numbers, a_second_run_changes_nothing_more) {
  const int32_t ext = add_account(domain, "extensions", {"41"});
  extensions.set(settings_row(ext), "cell_dis", "0170 1", false, false);
  alias_row(domain, "+1 555 0100", "a");
  alias_row(domain, "Front Desk", "b");
  add_row(adrbook, {{"domain", str::str_int(domain)}, {"display_number", "+1 (555) 2"},
                    {"display_fax", "3-4"}});
  update_domain_numbers(domain, true);
  const std::vector<std::string> first = snapshot();
  update_domain_numbers(domain, true);
  EXPECT_EQ(snapshot(), first);
}

}  // namespace
