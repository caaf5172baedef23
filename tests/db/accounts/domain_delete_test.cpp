#include <gtest/gtest.h>

#include <vector>

#include "db/accounts/account_actions.h"
#include "db/accounts/account_create.h"
#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/accounts/account_delete.h"
#include "db/accounts/alias_delete.h"
#include "db/accounts/registrations.h"
#include "tests/db/accounts/account_removal_fixture.h"

namespace {

using account_removal_test::account_tables;

class domain_delete : public account_tables {
 protected:
  // Rows of the tables a domain deletion clears that still name the domain.
  static int rows_of_domain(int32_t domain) {
    str d = str::str_int(domain);
    int n = domains.row_exists(domain) ? 1 : 0;
    for (table* t : {&user_alias, &dial_plan, &trunks, &registrations, &adrbook, &admins,
                     &syncedcontacts, &locations, &mohs, &audiofiles, &images, &webpages,
                     &btmpl, &domain_alias})
      n += t->count("domain", d);
    n += weblogin.count("domain", d);
    for (disk_table* t : {&cdr, &cdre, &cdrt, &cdri, &billcdr, &recs}) n += t->count("d", d);
    return n;
  }
  // Every users row has a name and every name an account.
  static bool accounts_consistent() {
    for (int32_t u = users.first(); u; u = users.next(u))
      if (user_alias.count("user", str::str_int(u)) == 0) return false;
    for (int32_t a = user_alias.first(); a; a = user_alias.next(a))
      if (!users.row_exists(user_alias.get(a, "user").to_int())) return false;
    return true;
  }
};

TEST_F(domain_delete, deleting_a_domain_leaves_no_row_of_it) {
  int32_t domain = add_domain({"example.com", "Alias.Example.com"});
  int32_t kept_domain = add_domain({"kept.com"});
  str d = str::str_int(domain);
  int32_t ext = add_account(domain, "extensions", {"41", "alice"});
  add_account(domain, "hunts", {"50"});
  int32_t kept_account = add_account(kept_domain, "extensions", {"41"});
  int32_t trunk = add_row(trunks, {{"domain", d}});
  int32_t trunk_account = add_account(kept_domain, "extensions", {"99"});
  user_alias.set(users.get(trunk_account, "alias").to_int(), "trunk", str::str_int(trunk), false,
                 false);
  int32_t plan = add_row(dial_plan, {{"domain", d}});
  add_row(dial_plan_entry, {{"id", str::str_int(plan)}});
  add_row(registrations, {{"domain", d}, {"fuser", str::str_int(ext)}});
  for (table* t : {&adrbook, &admins, &syncedcontacts, &locations, &images, &webpages, &btmpl})
    add_row(*t, {{"domain", d}});
  add_row(mohs, {{"domain", d}, {"type", "file"}, {"file", "jazz.wav"}});
  add_row(mohs, {{"domain", d}, {"type", "file"}, {"file", "audio_moh/own/x.wav"}});
  add_row(mohs, {{"domain", d}, {"type", "file"}, {"file", "../../pbx.xml"}});
  add_row(mohs, {{"domain", d}, {"type", "rtp"}, {"file", "stream.wav"}});
  add_row(audiofiles, {{"domain", d}, {"name", "audio_upload/audio-1.wav"}});
  add_row(audiofiles, {{"domain", d}, {"name", "/etc/passwd"}});
  add_disk_row(cdr, {{"d", d}, {"p", "pcap/20260101/1200/a.pcap"}});
  add_disk_row(cdr, {{"d", d}, {"p", ""}});
  for (disk_table* t : {&cdre, &cdrt, &cdri, &billcdr}) add_disk_row(*t, {{"d", d}});
  add_disk_row(recs, {{"d", d}, {"f", "recordings/rec1.wav"}});
  add_disk_row(weblogin, {{"domain", d}});
  int32_t kept_record = add_disk_row(cdr, {{"d", str::str_int(kept_domain)}});
  provisioning_history[domain][ext] = 1;

  delete_domain(domain);

  EXPECT_EQ(rows_of_domain(domain), 0);
  EXPECT_EQ(dial_plan_entry.size(), 0);
  EXPECT_TRUE(accounts_consistent());
  EXPECT_TRUE(users.row_exists(kept_account));
  EXPECT_FALSE(users.row_exists(trunk_account));  // its name pointed at the trunk
  EXPECT_TRUE(cdr.row_exists(kept_record));
  EXPECT_TRUE(domains.row_exists(kept_domain));
  EXPECT_EQ(provisioning_history.count(domain), 0u);
  EXPECT_EQ(deletion_recorder::trunks(), std::vector<str>{str::str_int(trunk)});
  EXPECT_EQ(deletion_recorder::dropped_names(),
            (std::vector<str>{"example.com", "alias.example.com"}));
  std::vector<str> files = deleted_files();
  std::vector<str> expected = {"recordings/name1.wav", "recordings/name4.wav", "pcap/20260101/1200/a.pcap",
                               "recordings/rec1.wav", "audio_moh/jazz.wav",
                               "audio_moh/own/x.wav", "audio_upload/audio-1.wav"};
  EXPECT_EQ(files, expected);
}

TEST_F(domain_delete, domain_names) {
  int32_t domain = add_domain({"example.com", "second.com"});
  int32_t first = domain_alias.find("name", "example.com");
  int32_t second = domain_alias.find("name", "second.com");
  add_account(domain, "extensions", {"41"});
  // A name that is not primary: the primary name stays.
  delete_domain_alias(second);
  EXPECT_EQ(domains.get(domain, "name"), str("example.com"));
  int32_t third = add_row(domain_alias, {{"domain", str::str_int(domain)}, {"name", "third.com"}});
  // The primary name: the next one takes its place.
  delete_domain_alias(first);
  EXPECT_EQ(domains.get(domain, "name"), str("third.com"));
  // The last name takes the domain with it.
  delete_domain_alias(third);
  EXPECT_FALSE(domains.row_exists(domain));
  EXPECT_EQ(users.size(), 0);
  EXPECT_EQ(user_alias.size(), 0);
  // Id 0 and missing names do nothing.
  int32_t kept = add_account(0, "hunts", {"50"});
  delete_domain(0);
  delete_domain_alias(999);
  EXPECT_TRUE(users.row_exists(kept));
}

TEST_F(domain_delete, account_life_cycle_leaves_tables_consistent) {
  int32_t domain = add_domain({"example.com"});
  int32_t ext = add_account(domain, "extensions", {"41"});
  str a = str::str_int(ext);
  int32_t alias = add_alias(ext, domain, "alice");
  int32_t row = settings_row(ext);
  extensions.set(settings_row(ext), "first_name", "Alice", false, false);
  add_row(registrations, {{"fuser", a}, {"tuser", a}, {"domain", str::str_int(domain)}});
  add_row(registrations, {{"fuser", a}, {"tuser", a}, {"event", "presence"}});
  disable_account(ext);
  EXPECT_EQ(users.get(ext, "disabled"), str("true"));
  EXPECT_EQ(registrations.size(), 0);
  enable_account(ext);
  EXPECT_EQ(users.get(ext, "disabled"), str("false"));
  delete_user_alias(alias);
  EXPECT_TRUE(users.row_exists(ext));
  delete_account_aliases(ext);
  EXPECT_FALSE(users.row_exists(ext));
  EXPECT_FALSE(extensions.row_exists(row));
  EXPECT_TRUE(accounts_consistent());
  EXPECT_EQ(users.size(), 0);
  EXPECT_EQ(extlog.count("u", a), 0);
}

}  // namespace

namespace {

using account_removal_test::account_tables;

class account_life_cycle : public account_tables {};

TEST_F(account_life_cycle, create_name_change_disable_delete) {
  int32_t domain = add_domain({"example.com"});
  str created = create_account(domain, 0, {"41"}, "extensions", true, false);
  ASSERT_TRUE(created.is_number()) << created.c_str();
  int32_t ext = created.to_int();
  // A second name.
  ASSERT_EQ(create_account(domain, ext, {"41", "alice"}, "extensions", true, false), created);
  EXPECT_EQ(user_alias.count("user", created), 2);
  // The settings row, where creation leaves it to its caller.
  if (users.get(ext, "id").empty()) users.set(ext, "id", "501", false, false);
  extensions.make_row(users.get(ext, "id").to_int());
  // A change.
  EXPECT_EQ(set_account_setting(ext, "first_name", "Alice"), str("ok"));
  EXPECT_EQ(get_account_setting(ext, "first_name"), str("Alice"));
  add_row(registrations, {{"fuser", created}, {"tuser", created}});
  disable_account(ext);
  EXPECT_TRUE(account_is_disabled(ext));
  EXPECT_EQ(registrations.size(), 0);
  // Deleting the names one by one; the last takes the account along.
  int32_t row = users.get(ext, "id").to_int();
  delete_account_aliases(ext);
  EXPECT_FALSE(users.row_exists(ext));
  EXPECT_EQ(user_alias.size(), 0);
  EXPECT_FALSE(extensions.row_exists(row));
  EXPECT_EQ(users.size(), 0);
}

}  // namespace
