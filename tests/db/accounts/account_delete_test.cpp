#include <gtest/gtest.h>

#include <vector>

#include "db/accounts/account_delete.h"
#include "db/accounts/alias_delete.h"
#include "tests/db/accounts/account_removal_fixture.h"

namespace {

using account_removal_test::account_tables;

class account_delete : public account_tables {
 protected:
  void SetUp() override {
    account_tables::SetUp();
    domain = add_domain({"example.com"});
  }
  static std::vector<str> files(std::initializer_list<const char*> names) {
    std::vector<str> out;
    for (const char* n : names) out.push_back(n);
    return out;
  }
  // Rows in the tables account deletion clears that still name the account.
  static int rows_naming(int32_t account) {
    str a = str::str_int(account);
    int n = users.row_exists(account) ? 1 : 0;
    n += user_alias.count("user", a) + registrations.count("fuser", a) +
         registrations.count("tuser", a) + adrbook.count("user", a) + webpages.count("user", a) +
         images.count("user", a) + apptokens.count("user", a) + groups.count("owner", a) +
         group_members.count("user", a) + group_access.count("user", a) +
         messages.count("user", a) + fcmregs.count("user", a) + schedules.count("id", a);
    n += login.count("e", a) + extlog.count("u", a) + chist.count("u", a);
    return n;
  }
  int32_t domain = 0;
};

TEST_F(account_delete, media_file_names_are_confined) {
  struct path_case {
    const char* name;
    bool accepted;
  };
  const path_case cases[] = {
      {"recordings/name5.wav", true},
      {"recordings/personal5-busy.wav", true},
      {"audio_moh/jazz.wav", true},
      {"audio_upload/audio-3.wav", true},
      {"audio_en/custom/x.wav", true},
      {"pcap/20260101/1200/call.pcap", true},
      {"", false},
      {"recordings", false},
      {"recordings/", false},
      {"/etc/passwd", false},
      {"/tmp/recordings/x.wav", false},
      {"../pbx.xml", false},
      {"recordings/../pbx.xml", false},
      {"recordings/../../etc/shadow", false},
      {"recordings/./x.wav", false},
      {"recordings//x.wav", false},
      {"audio_/x.wav", false},
      {"audio_moh/..", false},
      {"pbx.xml", false},
      {"domains/1.xml", false},
      {"recordings\\..\\pbx.xml", false},
      {"recordings/x\n.wav", false},
  };
  for (const path_case& c : cases) {
    SCOPED_TRACE(c.name);
    deletion_recorder::files().clear();
    EXPECT_EQ(is_media_file_name(c.name), c.accepted);
    EXPECT_EQ(delete_media_file(domain, c.name), c.accepted);
    EXPECT_EQ(deletion_recorder::files().size(), c.accepted ? 1u : 0u);
  }
  EXPECT_FALSE(is_media_file_name(str("recordings/a\0b.wav", 18)));
}

TEST_F(account_delete, an_extension_goes_with_all_its_rows) {
  int32_t ext = add_account(domain, "extensions", {"41", "alice"});
  int32_t other = add_account(domain, "extensions", {"42"});
  str a = str::str_int(ext);
  extensions.set(settings_row(ext), "personal_greetings", "busy away", false, false);
  extensions.set(settings_row(ext), "email_address", "a@example.com", false, false);
  add_row(registrations, {{"fuser", a}, {"tuser", a}, {"domain", "1"}});
  add_row(registrations, {{"fuser", str::str_int(other)}, {"tuser", a}, {"event", "dialog"}});
  add_row(adrbook, {{"user", a}});
  add_row(webpages, {{"user", a}});
  add_row(images, {{"user", a}});
  add_row(apptokens, {{"user", a}});
  add_row(fcmregs, {{"user", a}});
  int32_t own_group = add_row(groups, {{"owner", a}});
  int32_t foreign_group = add_row(groups, {{"owner", str::str_int(other)}});
  add_row(group_members, {{"ref", str::str_int(own_group)}, {"user", str::str_int(other)}});
  add_row(group_permissions, {{"ref", str::str_int(own_group)}});
  int32_t kept_member =
      add_row(group_members, {{"ref", str::str_int(foreign_group)}, {"user", str::str_int(other)}});
  add_row(group_members, {{"ref", str::str_int(foreign_group)}, {"user", a}});
  add_row(group_access, {{"ref", str::str_int(foreign_group)}, {"user", a}});
  add_row(messages, {{"user", a}, {"filename", "recordings/msg1.wav"}, {"mp3", ""}});
  add_row(messages,
          {{"user", a}, {"filename", "recordings/msg2.wav"}, {"mp3", "recordings/msg2.mp3"}});
  add_disk_row(login, {{"e", a}});
  add_disk_row(extlog, {{"u", a}});
  int32_t history = add_disk_row(chist, {{"u", a}});
  add_disk_row(chat, {{"r", str::str_int(history)}});
  int32_t kept_chat = add_disk_row(chat, {{"r", "999"}});
  int32_t only_mine = add_row(macs, {{"adr", "000413AAAAAA"}, {"user", a}});
  int32_t shared =
      add_row(macs, {{"adr", "000413BBBBBB"}, {"user", a + " " + str::str_int(other)}});
  set_user_macs(only_mine, str(), a);
  set_user_macs(shared, str(), a + " " + str::str_int(other));
  provisioning_history[domain][ext] = 3;
  feature_code_states[ext]["*78"] = true;
  dialog_states[ext] = true;
  int32_t row = settings_row(ext);

  delete_account(ext);

  EXPECT_EQ(rows_naming(ext), 0);
  EXPECT_FALSE(extensions.row_exists(row));
  EXPECT_FALSE(groups.row_exists(own_group));
  EXPECT_TRUE(groups.row_exists(foreign_group));
  EXPECT_EQ(group_permissions.size(), 0);
  EXPECT_EQ(group_members.size(), 1);
  EXPECT_TRUE(group_members.row_exists(kept_member));
  EXPECT_EQ(chat.size(), 1);
  EXPECT_TRUE(chat.row_exists(kept_chat));
  EXPECT_FALSE(macs.row_exists(only_mine));
  EXPECT_EQ(macs.get(shared, "user"), str::str_int(other));
  EXPECT_EQ(deleted_files(),
            files({"recordings/name" "1" ".wav", "recordings/personal1-busy.wav",
                   "recordings/personal1-away.wav", "recordings/msg1.wav", "recordings/msg2.wav",
                   "recordings/msg2.mp3"}));
  EXPECT_EQ(unregistered_email_addresses[ext], str("a@example.com"));
  EXPECT_EQ(provisioning_history[domain].count(ext), 0u);
  EXPECT_EQ(feature_code_states.count(ext), 0u);
  EXPECT_EQ(dialog_states.count(ext), 0u);
  EXPECT_EQ(adrbook_cache_drops[ext], 1);
  ASSERT_EQ(pickup_group_updates.size(), 1u);
  // The other account is untouched.
  EXPECT_TRUE(users.row_exists(other));
  EXPECT_EQ(user_alias.count("user", str::str_int(other)), 1);
}

TEST_F(account_delete, type_branches_post_their_files) {
  int32_t att = add_account(domain, "attendants", {"100"});
  attendants.set(settings_row(att), "wavfile", "recordings/att1.wav", false, false);
  attendants.set(settings_row(att), "wf3", "/etc/passwd", false, false);
  attendants.set(settings_row(att), "wf4", "recordings/../pbx.xml", false, false);
  int32_t row = settings_row(att);
  delete_account(att);
  EXPECT_FALSE(attendants.row_exists(row));
  // Empty cells and names outside the media directories post nothing.
  EXPECT_EQ(deleted_files(), files({"recordings/att1.wav"}));

  deletion_recorder::files().clear();
  int32_t hoot = add_account(domain, "hoots", {"101"});
  hoots.set(settings_row(hoot), "record", "dynamic", false, false);
  hoots.set(settings_row(hoot), "wavfile", "recordings/h.wav", false, false);
  delete_account(hoot);
  EXPECT_TRUE(deleted_files().empty());

  int32_t acd = add_account(domain, "acds", {"102"});
  acds.set(settings_row(acd), "wavfile0", "recordings/acd0.wav", false, false);
  acds.set(settings_row(acd), "wavfile9", "recordings/acd9.wav", false, false);
  delete_account(acd);
  EXPECT_EQ(deleted_files(), files({"recordings/acd0.wav", "recordings/acd9.wav"}));

  int32_t conf = add_account(domain, "conferences", {"103"});
  add_row(schedules, {{"id", str::str_int(conf)}});
  int32_t other_schedule = add_row(schedules, {{"id", "999"}});
  delete_account(conf);
  EXPECT_EQ(schedules.size(), 1);
  EXPECT_TRUE(schedules.row_exists(other_schedule));
  EXPECT_FALSE(conferences.row_exists(settings_row(conf)));

  for (const char* type : {"hunts", "srvflags", "orbits", "callingcards", "alerts", "colines"}) {
    SCOPED_TRACE(type);
    int32_t account = add_account(domain, type, {"200"});
    int32_t type_row = settings_row(account);
    delete_account(account);
    EXPECT_FALSE(find_table(type).row_exists(type_row));
    EXPECT_EQ(rows_naming(account), 0);
  }
}

TEST_F(account_delete, a_missing_account_runs_every_step_and_creates_nothing) {
  delete_account(4242);
  EXPECT_EQ(users.size(), 0);
  EXPECT_TRUE(deletion_recorder::files().empty());
}

TEST_F(account_delete, deleting_names) {
  int32_t ext = add_account(domain, "extensions", {"41", "alice"});
  int32_t second_domain = add_domain({"other.com"});
  int32_t primary = users.get(ext, "alias").to_int();
  int32_t alice = user_alias.find("name", "alice");
  user_alias.set(alice, "domain", str::str_int(second_domain), false, false);

  // The primary name goes: the next one becomes primary, with its domain.
  delete_user_alias(primary);
  EXPECT_TRUE(users.row_exists(ext));
  EXPECT_EQ(users.get(ext, "alias"), str::str_int(alice));
  EXPECT_EQ(users.get(ext, "domain"), str::str_int(second_domain));

  // The last name goes with the account.
  delete_user_alias(alice);
  EXPECT_FALSE(users.row_exists(ext));
  EXPECT_EQ(rows_naming(ext), 0);

  // A missing alias changes nothing.
  int32_t kept = add_account(domain, "hunts", {"50"});
  delete_user_alias(999);
  EXPECT_TRUE(users.row_exists(kept));
}

TEST_F(account_delete, the_last_name_deletes_the_account_even_when_not_primary) {
  int32_t ext = add_account(domain, "extensions", {"41", "42"});
  users.set(ext, "alias", "777", false, false);  // a damaged primary reference
  delete_account_aliases(ext);
  EXPECT_FALSE(users.row_exists(ext));
  EXPECT_EQ(user_alias.size(), 0);
}

TEST_F(account_delete, deleting_a_dial_plan_keeps_its_users) {
  int32_t plan = add_row(dial_plan, {{"domain", str::str_int(domain)}});
  add_row(dial_plan_entry, {{"id", str::str_int(plan)}});
  int32_t other_entry = add_row(dial_plan_entry, {{"id", "999"}});
  int32_t ext = add_account(domain, "extensions", {"41"});
  users.set(ext, "dial_plan", str::str_int(plan), false, false);
  delete_dial_plan(plan);
  EXPECT_FALSE(dial_plan.row_exists(plan));
  EXPECT_EQ(dial_plan_entry.size(), 1);
  EXPECT_TRUE(dial_plan_entry.row_exists(other_entry));
  EXPECT_EQ(users.get(ext, "dial_plan"), str::str_int(plan));
  delete_dial_plan_entry(other_entry);
  EXPECT_EQ(dial_plan_entry.size(), 0);
}

}  // namespace
