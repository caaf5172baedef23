// The migration of old per-account permission settings into groups: the
// gate, each conversion, the merge and naming at the end of a domain, the
// snapshot that keeps the old values from being lost to a row save, and a
// start cut short during the migration.
#include "db/data/permission_migration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/encoding.h"
#include "tests/db/data/permission_fixture.h"

namespace {

using permission_test::cells;
using permission_test::permission_dir;
using lines = std::vector<std::string>;

class migration : public permission_dir {
 protected:
  void SetUp() override {
    permission_dir::SetUp();
    translate("usr_im", "group", "Group");
    translate("usr_core_feature_codes", "36", "Teach");
    translate("dom_groups", "app", "App");
    translate("dom_groups", "manrec", "Manage recordings");
    translate("dom_groups", "playrec", "Play recordings");
    translate("dom_groups", "call", "Call");
    translate("dom_groups", "manageacd", "Manage ACD");
    translate("dom_ptt", "8", "Page");
  }
};

TEST_F(migration, ExistingGroupsStopEverything) {
  const int32_t d = add_domain("a.example");
  add_account(d, "extensions", "200", {{"teach", "*"}}, "*");
  row(groups, {{"name", "kept"}, {"domain", std::to_string(d)}});
  migrate_permissions_to_groups();
  EXPECT_EQ(view(d), lines({"kept||||"}));
  EXPECT_EQ(group_rows(), 1);
}

TEST_F(migration, NothingOldMeansNoGroups) {
  add_domain("empty.example");
  const int32_t d = add_domain("a.example");
  add_account(d, "extensions", "200");
  add_account(d, "hoots", "300");
  migrate_permissions_to_groups();
  EXPECT_EQ(group_rows(), 0);
}

TEST_F(migration, AppGroupHoldsTheExtensionsNotRefused) {
  struct app_case {
    const char* name;
    const char* values[3];  // nullptr: column absent
    lines want;
  } cases[] = {
      {"all unset", {nullptr, nullptr, nullptr}, {}},
      {"one refused", {nullptr, "false", "true"}, {"App|public|app|200 202|"}},
      {"all refused", {"false", "false", "false"}, {"App|public|app||"}},
  };
  for (const app_case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t d = add_domain(c.name);
    const char* names[] = {"200", "201", "202"};
    for (int k = 0; k < 3; ++k) {
      cells old;
      if (c.values[k]) old.push_back({"use_app", c.values[k]});
      add_account(d, "extensions", names[k], old);
    }
    migrate_domain_permissions(d);
    EXPECT_EQ(view(d), c.want);
  }
}

TEST_F(migration, SubscriptionListsBecomePickupAndBlfGroups) {
  const int32_t d = add_domain("a.example");
  const int32_t a = add_account(d, "extensions", "200", {}, "*");
  migrate_domain_permissions(d);
  EXPECT_EQ(view(d), lines({"Group 1|public|pickup|200|"}));
  (void)a;

  const int32_t e = add_domain("b.example");
  add_account(e, "extensions", "100");
  add_account(e, "extensions", "101");
  add_account(e, "extensions", "200", {}, "1*:np 100");
  migrate_domain_permissions(e);
  EXPECT_EQ(view(e), lines({"Group 1|specific|pickup|200|100", "Group 2|specific|blf|200|101"}));

  const int32_t f = add_domain("c.example");
  add_account(f, "extensions", "200", {}, "*:np");
  migrate_domain_permissions(f);
  EXPECT_EQ(view(f), lines({"Group 1|public|blf|200|"}));
}

TEST_F(migration, GrantAndAdmitConversions) {
  struct conversion_case {
    const char* name;
    cells old;  // of extension 200; 201 and an ACD 210 exist as well
    lines want;
  } cases[] = {
      {"grant everywhere", {{"teach", "*"}}, {"Teach|public|teach|200|"}},
      {"grant listed", {{"teach", "2*"}}, {"Teach (200)|specific|teach|200|200 201"}},
      {"grant to no extension", {{"teach", "21*"}}, {}},
      {"admit everyone", {{"pcall", "*"}}, {}},
      {"admit listed", {{"pcall", "201"}}, {"Call (200)|specific|call|201|200"}},
      {"manage recordings", {{"all_recs", "true"}, {"playrec", "*"}},
       {"Manage recordings|public|manrec|200|"}},
      {"play recordings", {{"all_recs", "false"}, {"playrec", "*"}},
       {"Play recordings|public|playrec|200|"}},
      {"recordings unset", {{"playrec", "*"}}, {}},
      {"acd manager", {{"acd_manager", "true"}}, {"Manage ACD|public|acd|200|"}},
      {"acd manager refused", {{"acd_manager", "false"}}, {}},
  };
  for (const conversion_case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t d = add_domain(c.name);
    add_account(d, "extensions", "200", c.old);
    add_account(d, "extensions", "201");
    add_account(d, "acds", "210");
    migrate_domain_permissions(d);
    EXPECT_EQ(view(d), c.want);
  }
}

TEST_F(migration, AcdManagerListNamesAccountsByIdAfterTheFirstField) {
  const int32_t d = add_domain("a.example");
  const int32_t x = add_account(d, "extensions", "201");
  const int32_t y = add_account(d, "extensions", "202");
  add_account(d, "extensions", "203");
  const std::string list = std::to_string(x) + ":" + std::to_string(x) + ":" + std::to_string(y);
  // The first field names account x too, yet only the fields after it count.
  const std::string ignored_first = std::to_string(y) + ":" + std::to_string(x);
  add_account(d, "extensions", "200", {{"acd_manager", list}});
  add_account(d, "extensions", "210", {{"acd_manager", ignored_first}});
  migrate_domain_permissions(d);
  EXPECT_EQ(view(d), lines({"Manage ACD (200)|specific|acd|200|201 202",
                            "Manage ACD (210)|specific|acd|210|201"}));
}

TEST_F(migration, PagingListAdmitsTheListedExtensions) {
  const int32_t d = add_domain("a.example");
  add_account(d, "extensions", "200");
  add_account(d, "extensions", "201");
  add_account(d, "hoots", "300", {{"perm", "201"}});
  migrate_domain_permissions(d);
  EXPECT_EQ(view(d), lines({"Page (300)|specific|page|201|300"}));
}

TEST_F(migration, EqualGroupsAreMergedThenNumbered) {
  const int32_t d = add_domain("a.example");
  add_account(d, "extensions", "200", {{"teach", "*"}});
  add_account(d, "extensions", "201", {{"teach", "*"}, {"pcall", "200"}});
  migrate_permissions_to_groups();
  EXPECT_EQ(view(d), lines({"Group 1|public|teach|200 201|", "Call (201)|specific|call|200|201"}));
}

// The old values are copied before anything can save a row; a row save that
// drops them from the row file afterwards loses nothing.
TEST_F(migration, SnapshotOutlivesARowSave) {
  const int32_t d = add_domain("a.example");
  const int32_t a = add_account(d, "extensions", "200", {{"teach", "*"}});
  capture_legacy_permissions();
  ASSERT_TRUE(file_has_content(str(legacy_permissions_file)));
  const int32_t settings_row = users.get(a, str("id")).to_int();
  extensions.set(settings_row, str("password"), str("x"), true, false);
  ASSERT_EQ(to_std(load_row_file(extensions, settings_row, str("teach"))), "");
  migrate_permissions_to_groups();
  EXPECT_EQ(view(d), lines({"Teach|public|teach|200|"}));
  EXPECT_FALSE(file_has_content(str(legacy_permissions_file)));
}

// A cell the old file kept encrypted stays encrypted in the snapshot and is
// read in plain once the settings (and with them the key) are loaded.
TEST_F(migration, EncryptedOldCellsSurviveTheSnapshot) {
  const int32_t d = add_domain("a.example");
  const int32_t a = add_account(d, "extensions", "200");
  const int32_t settings_row = users.get(a, str("id")).to_int();
  const str secret = base64_encode(encrypt_cell(str("200 201")), 0);
  ASSERT_TRUE(write_file(str("<row><teach encrypted=\"true\">") + secret + str("</teach></row>"),
                         row_file_path(extensions.name, settings_row)));
  capture_legacy_permissions();
  ASSERT_TRUE(file_has_content(str(legacy_permissions_file)));
  EXPECT_EQ(to_std(read_file(str(legacy_permissions_file))).find("200 201"), std::string::npos);
  remove_file(row_file_path(extensions.name, settings_row));
  migrate_permissions_to_groups();
  EXPECT_EQ(view(d), lines({"Teach (200)|specific|teach|200|200"}));
}

TEST_F(migration, NoSnapshotWithoutOldValuesOrOnceGroupsExist) {
  const int32_t d = add_domain("a.example");
  add_account(d, "extensions", "200");
  capture_legacy_permissions();
  EXPECT_FALSE(file_has_content(str(legacy_permissions_file)));
  add_account(d, "extensions", "201", {{"teach", "*"}});
  row(groups, {{"domain", std::to_string(d)}});
  capture_legacy_permissions();
  EXPECT_FALSE(file_has_content(str(legacy_permissions_file)));
}

// A start cut short after the first domain, then a start whose load saved
// the account rows (dropping the old columns from their files): the second
// migration drops the partial groups and ends as one uninterrupted run would.
TEST_F(migration, InterruptedMigrationRunsAgainFromTheSnapshot) {
  const int32_t d1 = add_domain("a.example");
  const int32_t d2 = add_domain("b.example");
  std::vector<int32_t> accounts = {
      add_account(d1, "extensions", "200", {{"teach", "*"}}, "*"),
      add_account(d1, "extensions", "201", {{"teach", "2*"}}),
      add_account(d2, "extensions", "300", {{"pcall", "301"}, {"use_app", "false"}}),
      add_account(d2, "extensions", "301", {}, "30*"),
  };
  capture_legacy_permissions();
  permission_migration_interrupt = [](int32_t) { return true; };
  migrate_permissions_to_groups();
  ASSERT_GT(groups.row_count(), 0);
  ASSERT_TRUE(groups.select(str("domain"), str::str_int(d2)).empty());

  // The next start: the tables come back from disk, the load saves rows.
  permission_migration_interrupt = nullptr;
  register_tables();
  capture_legacy_permissions();
  for (int32_t a : accounts) {
    users.set(a, str("disabled"), str("false"), true, false);
    extensions.set(users.get(a, str("id")).to_int(), str("password"), str("x"), true, false);
  }
  ASSERT_EQ(to_std(load_row_file(users, accounts[0], str("dialog_subscribe"))), "");
  migrate_permissions_to_groups();
  // Groups of equal members and scope end merged, as in any full run.
  const lines first = {"Group 1|public|pickup teach|200|", "Teach (201)|specific|teach|201|200 201"};
  const lines second = {"Group 1|specific|call pickup|301|300", "App|public|app|301|"};
  EXPECT_EQ(view(d1), first);
  EXPECT_EQ(view(d2), second);
  EXPECT_FALSE(file_has_content(str(legacy_permissions_file)));

  // Done: a further start changes nothing.
  register_tables();
  capture_legacy_permissions();
  EXPECT_FALSE(file_has_content(str(legacy_permissions_file)));
  migrate_permissions_to_groups();
  EXPECT_EQ(view(d1), first);
  EXPECT_EQ(view(d2), second);
}

// A disk that fails at any one write during the migration: after a restart
// either the groups on disk are complete, or the snapshot is still there and
// the next start writes them all again.
TEST_F(migration, FailedWritesNeverLeaveIncompleteGroups) {
  const int32_t d = add_domain("a.example");
  add_account(d, "extensions", "200", {{"teach", "*"}});
  add_account(d, "extensions", "201", {{"teach", "*"}});
  const lines want = {"Group 1|public|teach|200 201|"};
  // The group tables as the next start reads them.
  auto restart = [] {
    for (table* t : {&groups, &group_members, &group_access, &group_permissions}) t->load(t->name);
  };
  for (int n = 1; n <= 500; ++n) {
    SCOPED_TRACE(n);
    for (table* t : {&groups, &group_members, &group_access, &group_permissions}) t->clear();
    remove_file(str(legacy_permissions_file), true);
    remove_file(str(permissions_migrated_file), true);
    capture_legacy_permissions();
    set_file_write_fault(n);
    migrate_permissions_to_groups();
    const bool past_the_end = file_write_fault_pending();
    set_file_write_fault(0);
    restart();
    if (past_the_end) {
      EXPECT_EQ(view(d), want);
      EXPECT_FALSE(file_has_content(str(legacy_permissions_file)));
      break;
    }
    if (!file_has_content(str(legacy_permissions_file))) {
      EXPECT_EQ(view(d), want);
      continue;
    }
    migrate_permissions_to_groups();
    restart();
    EXPECT_EQ(view(d), want);
    EXPECT_FALSE(file_has_content(str(legacy_permissions_file)));
  }
}

// Once a migration has finished, later starts read no old row file: old
// settings planted in the row files afterwards are neither captured nor
// migrated, whether the migration made no group or its groups were deleted.
TEST_F(migration, FinishedMigrationReadsNoOldRowFileAgain) {
  struct finished_case {
    const char* name;
    cells old;  // of the extension before the first start
    bool delete_groups;  // every group removed after the first start
  } cases[] = {
      {"no group made", {}, false},
      {"groups deleted since", {{"teach", "*"}}, true},
  };
  for (const finished_case& c : cases) {
    SCOPED_TRACE(c.name);
    remove_file(str(permissions_migrated_file), true);
    const int32_t d = add_domain(c.name);
    const int32_t a = add_account(d, "extensions", "200", c.old);
    add_account(d, "extensions", "201");
    capture_legacy_permissions();
    migrate_permissions_to_groups();
    ASSERT_FALSE(file_has_content(str(legacy_permissions_file)));
    ASSERT_TRUE(file_has_content(str(permissions_migrated_file)));
    if (c.delete_groups) {
      ASSERT_GT(group_rows(), 0);
      for (table* t : {&groups, &group_members, &group_access, &group_permissions}) {
        const resultset rows = t->all_rows();
        for (int32_t id : rows) t->delete_row(id);
      }
    }
    ASSERT_EQ(group_rows(), 0);

    // Old values in the row files, as a start would find them if reading.
    const int32_t settings_row = users.get(a, str("id")).to_int();
    ASSERT_TRUE(write_file(str("<row><teach>*</teach><pcall>201</pcall></row>"),
                           row_file_path(extensions.name, settings_row)));
    write_row(users, a, {{"domain", std::to_string(d)}, {"type", "extensions"},
                         {"id", std::to_string(settings_row)}, {"dialog_subscribe", "*"}});

    // The next start.
    register_tables();
    capture_legacy_permissions();
    EXPECT_FALSE(file_has_content(str(legacy_permissions_file))) << "old row files were read";
    migrate_permissions_to_groups();
    EXPECT_EQ(group_rows(), 0) << "old row files were migrated again";
    EXPECT_EQ(view(d), lines());
  }
}

// A snapshot left by a start that ended after marking the migration
// finished still wins: that start may have lost its groups.
TEST_F(migration, SnapshotWinsOverTheFinishedMark) {
  const int32_t d = add_domain("a.example");
  add_account(d, "extensions", "200", {{"teach", "*"}});
  capture_legacy_permissions();
  ASSERT_TRUE(file_has_content(str(legacy_permissions_file)));
  ASSERT_TRUE(write_file(str("done\n"), str(permissions_migrated_file)));
  migrate_permissions_to_groups();
  EXPECT_EQ(view(d), lines({"Teach|public|teach|200|"}));
  EXPECT_FALSE(file_has_content(str(legacy_permissions_file)));
  EXPECT_TRUE(file_has_content(str(permissions_migrated_file)));
}

TEST_F(migration, DamagedSnapshotIsLoggedAndDropped) {
  const int32_t d = add_domain("a.example");
  add_account(d, "extensions", "200", {{"teach", "*"}});
  ASSERT_TRUE(write_file(str("TLVB\x80"), str(legacy_permissions_file)));
  migrate_permissions_to_groups();
  EXPECT_EQ(view(d), lines({"Teach|public|teach|200|"}));
  EXPECT_FALSE(file_has_content(str(legacy_permissions_file)));
}

}  // namespace
