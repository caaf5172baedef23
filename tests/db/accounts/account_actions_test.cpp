#include <gtest/gtest.h>

#include "db/accounts/account_actions.h"
#include "foundation/clock.h"
#include "foundation/time_text.h"
#include "tests/db/accounts/account_removal_fixture.h"
#include "web/web_session_standin.h"

namespace {

using account_removal_test::account_tables;

class account_actions : public account_tables {
 protected:
  void SetUp() override {
    account_tables::SetUp();
    domain = add_domain({"example.com"});
    ext = add_account(domain, "extensions", {"41"});
  }
  int32_t add_entry(int32_t account, uint64_t t_ms, const char* text) {
    return add_disk_row(extlog, {{"u", str::str_int(account)}, {"t", format_time_ms(t_ms)},
                                 {"m", text}});
  }
  int32_t domain = 0;
  int32_t ext = 0;
};

TEST_F(account_actions, adding_an_entry_prunes_the_accounts_old_entries) {
  const uint64_t now = now_ms();
  const uint64_t day = 86400000;
  int32_t eight_days = add_entry(ext, now - 8 * day, "old");
  int32_t empty_time = add_disk_row(extlog, {{"u", str::str_int(ext)}, {"t", ""}});
  int32_t other_old = add_entry(ext + 1, now - 9 * day, "other");
  int32_t young = add_entry(ext, now - day, "young");
  int32_t older_after_young = add_entry(ext, now - 10 * day, "after young");

  extlog_add(ext, web_session(), "Set parameter x to y");

  EXPECT_FALSE(extlog.row_exists(eight_days));
  EXPECT_FALSE(extlog.row_exists(empty_time));
  EXPECT_TRUE(extlog.row_exists(other_old));  // other accounts wait for their own entry
  EXPECT_TRUE(extlog.row_exists(young));
  EXPECT_TRUE(extlog.row_exists(older_after_young));  // pruning stops at the first young entry
  int32_t added = extlog.create_row(false) - 1;
  extlog.delete_row(added + 1);
  EXPECT_EQ(extlog.get(added, "m"), str("Set parameter x to y"));
  EXPECT_EQ(extlog.get(added, "a"), str());
  EXPECT_EQ(extlog.get(added, "w"), str());
  EXPECT_EQ(extlog.get(added, "u"), str::str_int(ext));
  EXPECT_NEAR(static_cast<double>(parse_time_ms(extlog.get(added, "t"))),
              static_cast<double>(now), 60000.0);
}

TEST_F(account_actions, an_entry_exactly_seven_days_old_stays) {
  const uint64_t now = 1800000000000ull;
  int32_t exactly = add_entry(ext, now - extlog_retention_ms, "edge");
  int32_t older = add_entry(ext + 1, now - extlog_retention_ms - 1, "older");
  extlog_prune(ext, now);
  extlog_prune(ext + 1, now);
  EXPECT_TRUE(extlog.row_exists(exactly));
  EXPECT_FALSE(extlog.row_exists(older));
}

TEST_F(account_actions, disabling_and_enabling) {
  str a = str::str_int(ext);
  int32_t hunt = add_account(domain, "hunts", {"50"});
  str h = str::str_int(hunt);
  add_row(registrations, {{"tuser", a}, {"fuser", "999"}});
  add_row(registrations, {{"fuser", a}, {"tuser", "999"}});
  int32_t hunt_reg = add_row(registrations, {{"tuser", h}, {"fuser", h}});
  int32_t unrelated = add_row(registrations, {{"tuser", "999"}, {"fuser", "999"}});

  disable_account(hunt);
  EXPECT_EQ(users.get(hunt, "disabled"), str("true"));
  EXPECT_TRUE(registrations.row_exists(hunt_reg));

  disable_account(ext);
  EXPECT_EQ(users.get(ext, "disabled"), str("true"));
  EXPECT_EQ(registrations.size(), 2);
  EXPECT_TRUE(registrations.row_exists(unrelated));

  enable_account(ext);
  EXPECT_EQ(users.get(ext, "disabled"), str("false"));

  // Ids without an account create no row.
  disable_account(0);
  disable_account(4242);
  enable_account(4243);
  EXPECT_FALSE(users.row_exists(4242));
  EXPECT_FALSE(users.row_exists(4243));
}

TEST_F(account_actions, rebooting_phones) {
  str a = str::str_int(ext);
  int32_t reg = add_row(registrations, {{"tuser", a}, {"fuser", a}, {"user_agent", "Phone/2"}});
  add_row(registrations, {{"tuser", a}, {"fuser", a}, {"event", "dialog"}});
  reboot_account_phones(ext);
  ASSERT_EQ(sent_registration_events.size(), 1u);
  EXPECT_EQ(sent_registration_events[0].registration, reg);
  EXPECT_EQ(sent_registration_events[0].event, str("check-sync;reboot=true"));
  EXPECT_EQ(sent_registration_events[0].domain, domain);

  sent_registration_events.clear();
  int32_t acd = add_account(domain, "acds", {"60"});
  add_row(registrations, {{"tuser", str::str_int(acd)}, {"fuser", str::str_int(acd)}});
  reboot_account_phones(acd);
  reboot_account_phones(0);
  EXPECT_TRUE(sent_registration_events.empty());
}

}  // namespace
