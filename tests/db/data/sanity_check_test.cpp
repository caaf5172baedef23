// The consistency check and data upgrades of the database load: phones,
// domains, aliases, web pages, broken accounts, CO lines, trunks, voicemail,
// the retired settings, the version-gated upgrades, call-record dates and app
// registrations, each on the tables of a scratch working directory.
#include "db/data/sanity_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/schema/catalogue.h"
#include "db/settings/registry.h"
#include "foundation/file_util.h"
#include "foundation/utf8.h"
#include "tests/db/data/sanity_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/standin_records.h"

namespace {

using sanity_test::row_cells;
using sanity_test::sanity_dir;

bool all_digits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Two phones of one address without domain: the lower id keeps the union of
// the accounts in text order and the domain of the first; the other goes.
TEST_F(sanity_dir, PhonesWithoutDomainMergeIntoTheFirstOfTheirAddress) {
  load();
  const int32_t d = add_domain("a.example");
  const int32_t d2 = add_domain("b.example");
  add_account(d, "40", "extensions", {}, 12);
  add_account(d2, "41", "extensions", {}, 7);
  const int32_t first = add(macs, {{"adr", "001122334455"}, {"user", "12"}});
  const int32_t second = add(macs, {{"adr", "001122334455"}, {"user", "7  12"}});
  const int32_t lonely = add(macs, {{"adr", "00aabbccddee"}});
  // A phone of lower id with a domain: the one without is only a duplicate.
  const int32_t owner =
      add(macs, {{"adr", "0000000000ff"}, {"user", "12"}, {"domain", std::to_string(d)}});
  const int32_t duplicate = add(macs, {{"adr", "0000000000ff"}, {"user", "7"}});
  const int32_t fine = add(macs, {{"adr", "0000000000aa"}, {"user", "7"}, {"domain", "9"}});
  log_capture log;
  database_sanity_check();

  EXPECT_EQ(cell(macs, first, "user"), "12 7");
  EXPECT_EQ(cell(macs, first, "domain"), std::to_string(d));
  EXPECT_FALSE(macs.row_exists(second));
  EXPECT_FALSE(macs.row_exists(lonely));
  EXPECT_FALSE(macs.row_exists(duplicate));
  EXPECT_EQ(cell(macs, owner, "user"), "12");
  EXPECT_EQ(cell(macs, fine, "domain"), "9");
  EXPECT_TRUE(log.has("Fix domain for MAC 001122334455", 0));
  EXPECT_TRUE(log.has("Delete MAC 00aabbccddee because there is no user linked to it", 0));
  int fixes = 0;
  for (const std::string& line : log.texts()) fixes += line.rfind("Fix domain for MAC", 0) == 0;
  EXPECT_EQ(fixes, 1);
  macs.load(str("macs"));
  EXPECT_EQ(cell(macs, first, "domain"), std::to_string(d)) << "saved";
}

TEST_F(sanity_dir, DomainDefaultsAndProvisioningPrefixes) {
  load();
  struct prefix_case {
    const char* pin;
    const char* expected;  // null: "a:" and 10 digits
  };
  const prefix_case cases[] = {
      {"1234", "m:1234"}, {"a:77", "a:77"}, {"m:55", "m:55"},
      {"", nullptr},      {"x", "m:x"},     {"A:1", "m:A:1"},
  };
  std::vector<int32_t> ids;
  for (const prefix_case& c : cases)
    ids.push_back(add_domain(
        "d.example", {{"prov_pin", c.pin}, {"code_readvm", "*600"}, {"prov_user", "root"}}));
  const int32_t bare = add_domain("bare.example");
  database_sanity_check();
  domains.load(str("domains"));

  for (size_t k = 0; k < ids.size(); ++k) {
    SCOPED_TRACE(cases[k].pin);
    const std::string pin = cell(domains, ids[k], "prov_pin");
    if (cases[k].expected) {
      EXPECT_EQ(pin, cases[k].expected);
    } else {
      ASSERT_EQ(pin.size(), 12u);
      EXPECT_EQ(pin.substr(0, 2), "a:");
      EXPECT_TRUE(all_digits(pin.substr(2)));
    }
    EXPECT_EQ(cell(domains, ids[k], "code_readvm"), "*600");
    EXPECT_EQ(cell(domains, ids[k], "prov_user"), "root");
  }
  const std::pair<const char*, const char*> codes[] = {
      {"code_connect", "*601"}, {"code_seize", "*602"},        {"code_unseize", "*603"},
      {"code_readvm", "*604"},  {"code_agent_toggle", "*605"}, {"code_dndt", "*606"},
      {"code_c3", "*608"},      {"code_cfat", "*607"},         {"code_cm", "*54"},
  };
  for (const auto& [column, code] : codes) EXPECT_EQ(cell(domains, bare, column), code) << column;
  EXPECT_EQ(cell(domains, bare, "prov_user"), "admin");
  const std::string pass = cell(domains, bare, "prov_pass");
  ASSERT_EQ(pass.size(), 18u);
  EXPECT_EQ(pass.substr(0, 2), "a:");
}

TEST_F(sanity_dir, AliasTypesTelNamesAndDisplays) {
  load();
  const int32_t d = add_domain("a.example");
  const int32_t account = add_account(d, "40", "extensions");
  struct alias_case {
    const char* name;
    const char* type;
    const char* new_name;
    const char* new_type;
  };
  const alias_case cases[] = {
      {"+1", "", "+1", "did"},           {"123456", "", "123456", "did"},
      {"12345", "", "12345", "acc"},     {"123456", "acc", "123456", "acc"},
      {"tel:123", "did", "+123", "did"}, {"tel:999", "did", "tel:999", "did"},
      {"TEL:5", "did", "TEL:5", "did"},
  };
  add(user_alias, {{"name", "+999"},
                   {"user", std::to_string(account)},
                   {"domain", std::to_string(d)},
                   {"type", "did"},
                   {"display", "+999"}});
  std::vector<int32_t> ids;
  for (const alias_case& c : cases)
    ids.push_back(add(user_alias, {{"name", c.name},
                                   {"type", c.type},
                                   {"user", std::to_string(account)},
                                   {"domain", std::to_string(d)}}));
  database_sanity_check();
  for (size_t k = 0; k < ids.size(); ++k) {
    SCOPED_TRACE(cases[k].name);
    EXPECT_EQ(cell(user_alias, ids[k], "name"), cases[k].new_name);
    EXPECT_EQ(cell(user_alias, ids[k], "type"), cases[k].new_type);
  }
  // The display comes from the converted name whether or not it was taken.
  EXPECT_EQ(cell(user_alias, ids[4], "display"), "+123");
  EXPECT_EQ(cell(user_alias, ids[5], "display"), "+999");
}

TEST_F(sanity_dir, AliasesOfMissingAccountsOrDomains) {
  load();
  const int32_t d = add_domain("a.example");
  const int32_t account = add_account(d, "40", "extensions");
  const int32_t trunk_alias =
      add(user_alias, {{"name", "+155"}, {"user", "900"}, {"domain", "901"}, {"trunk", "3"}});
  const int32_t orphan = add(user_alias, {{"name", "77"}, {"user", "900"}, {"domain", "901"}});
  const int32_t homeless =
      add(user_alias, {{"name", "41"}, {"user", std::to_string(account)}, {"domain", "901"}});
  log_capture log;
  database_sanity_check();
  EXPECT_TRUE(user_alias.row_exists(trunk_alias));
  EXPECT_FALSE(user_alias.row_exists(orphan));
  EXPECT_TRUE(log.has("User alias 77 points to non-existing user 900: Removing alias.", 0));
  EXPECT_TRUE(log.has("User alias 77 points to non-existing domain 0: Removing alias.", 0));
  EXPECT_EQ(cell(user_alias, homeless, "domain"), std::to_string(d));
  EXPECT_TRUE(log.has("User 40 had an alias without domain, fixing it", 0));
  EXPECT_TRUE(users.row_exists(account));
}

TEST_F(sanity_dir, WebPagesAndRegistrationsThatPointNowhere) {
  load();
  const int32_t d = add_domain("a.example");
  const int32_t account = add_account(d, "40", "extensions");
  const int32_t shared = add(webpages, {{"name", "a"}, {"domain", std::to_string(d)}});
  const int32_t own = add(
      webpages, {{"name", "b"}, {"domain", std::to_string(d)}, {"user", std::to_string(account)}});
  const int32_t system = add(webpages, {{"name", "c"}});
  const int32_t gone_domain = add(webpages, {{"name", "d"}, {"domain", "99"}});
  const int32_t gone_user = add(webpages, {{"name", "e"}, {"user", "99"}});
  const int32_t both = add(registrations, {{"from", "1"}, {"to", "2"}});
  const int32_t no_from = add(registrations, {{"to", "2"}});
  const int32_t no_to = add(registrations, {{"from", "1"}});
  database_sanity_check();
  EXPECT_TRUE(webpages.row_exists(shared));
  EXPECT_TRUE(webpages.row_exists(own));
  EXPECT_TRUE(webpages.row_exists(system));
  EXPECT_FALSE(webpages.row_exists(gone_domain));
  EXPECT_FALSE(webpages.row_exists(gone_user));
  EXPECT_TRUE(registrations.row_exists(both));
  EXPECT_FALSE(registrations.row_exists(no_from));
  EXPECT_FALSE(registrations.row_exists(no_to));
}

// The two directions of the account type check and the accounts whose
// alias or type row is gone.
TEST_F(sanity_dir, BrokenAccountsAndTypeRows) {
  load();
  const int32_t d = add_domain("a.example");
  const int32_t good = add_account(d, "40", "extensions");
  const int32_t stray_hunt = add(hunts, {{"name", "h"}});
  const int32_t no_row = add_account(d, "50", "hunts", {}, 0, 77);
  const int32_t no_ext = add_account(d, "41", "extensions", {}, 0, 88);
  const int32_t no_alias = add_account(d, "42", "extensions");
  user_alias.delete_row(users.get(no_alias, str("alias")).to_int());
  add(user_alias, {{"name", "42b"},
                   {"user", std::to_string(no_alias)},
                   {"domain", std::to_string(d)},
                   {"type", "acc"},
                   {"display", "x"}});
  log_capture log;
  database_sanity_check();
  EXPECT_TRUE(users.row_exists(good));
  EXPECT_FALSE(hunts.row_exists(stray_hunt));
  EXPECT_TRUE(log.has(
      "Database sanity check: Deleting account " + std::to_string(stray_hunt) + " (type hunts)",
      0));
  EXPECT_FALSE(users.row_exists(no_row));
  EXPECT_TRUE(log.has(
      "Database sanity check: Deleting account " + std::to_string(no_row) + " (50@a.example)", 0));
  EXPECT_EQ(user_alias.find(str("user"), str::str_int(no_row)), 0);
  EXPECT_FALSE(users.row_exists(no_ext));
  EXPECT_TRUE(
      log.has_prefix("Database sanity check: Deleting user " + std::to_string(no_ext) + " (", 0));
  EXPECT_FALSE(users.row_exists(no_alias));
  EXPECT_EQ(user_alias.find(str("user"), str::str_int(no_alias)), 0);
}

// The dial plan moves from the extension row into users and stays there
// over later passes; a users value is never replaced by a leftover.
TEST_F(sanity_dir, DialPlanMovesIntoUsersAndStays) {
  load();
  const int32_t d = add_domain("a.example");
  const int32_t moved = add_account(d, "40", "extensions", {{"dial_plan", "3"}});
  const int32_t both = add_account(d, "41", "extensions", {{"dial_plan", "old"}});
  users.set(both, str("dial_plan"), str("new"), true, false);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    database_sanity_check();
    EXPECT_EQ(cell(users, moved, "dial_plan"), "3");
    EXPECT_EQ(ext(moved, "dial_plan"), "");
    EXPECT_EQ(cell(users, both, "dial_plan"), "new");
    EXPECT_EQ(ext(both, "dial_plan"), "");
  }
  extensions.load(str("extensions"));
  users.load(str("users"));
  EXPECT_EQ(cell(users, moved, "dial_plan"), "3");
  EXPECT_EQ(ext(moved, "dial_plan"), "");
}

TEST_F(sanity_dir, ExtensionResetsBusyForwardingAndCellLists) {
  load();
  const int32_t d = add_domain("a.example");
  const int32_t busy = add_account(d, "40", "extensions",
                                   {{"cfb", "Busy"}, {"active_calls", "2"}, {"pnp_open", "x"}});
  const int32_t other = add_account(
      d, "41", "extensions", {{"cfb", "123"}, {"cell_dis", "5551 5552"}, {"cell_in", "5553"}});
  const int32_t set = add_account(d, "42", "extensions", {{"bob", "true"}, {"cfb", "busy"}});
  database_sanity_check();
  EXPECT_EQ(ext(busy, "bob"), "true");
  EXPECT_EQ(ext(busy, "cfb"), "");
  EXPECT_EQ(ext(busy, "active_calls"), "");
  EXPECT_EQ(ext(busy, "pnp_open"), "");
  EXPECT_EQ(ext(other, "bob"), "false");
  EXPECT_EQ(ext(other, "cfb"), "123");
  EXPECT_EQ(ext(set, "cfb"), "busy");
  EXPECT_EQ(cells.count(str("user"), str::str_int(other)), 3);
  EXPECT_EQ(cells.count(str("user"), str::str_int(busy)), 0);
}

// Bad values held in clear (older row files, or not saved yet) are replaced.
TEST_F(sanity_dir, BadCredentialsGetRandomValues) {
  load();
  const int32_t d = add_domain("a.example");
  const int32_t a = add_account(d, "40", "extensions");
  ASSERT_TRUE(write_file_text(
      dir.file("extensions/" + std::to_string(sub_id(a)) + ".xml"),
      "<?xml version=\"1.0\"?>\n<row><mb_pin>*</mb_pin><web_pass>\xff\xfe"
      "abc"
      "</web_pass><password>good-one</password><app_pass>\xc3\xa4</app_pass></row>"));
  extensions.load(str("extensions"));
  ASSERT_EQ(ext(a, "web_pass"),
            "\xff\xfe"
            "abc");
  extensions.set(sub_id(a), str("ldap_pass"), str("*"), false, false);
  const int32_t b = add_account(d, "41", "extensions");
  extensions.set(sub_id(b), str("password"), str("\xc0\x80"), false, false);
  database_sanity_check();
  EXPECT_EQ(ext(a, "mb_pin").size(), 10u);
  EXPECT_TRUE(all_digits(ext(a, "mb_pin")));
  EXPECT_EQ(ext(a, "web_pass").size(), 16u);
  EXPECT_TRUE(is_valid_utf8(from_std(ext(a, "web_pass"))));
  EXPECT_EQ(ext(a, "password"), "good-one");
  EXPECT_EQ(ext(a, "ldap_pass").size(), 16u);
  EXPECT_EQ(ext(a, "app_pass"), "\xc3\xa4");
  EXPECT_EQ(ext(b, "password").size(), 16u);
}

// Cells written under one key and read under another do not decrypt: they
// are reported, not replaced, while a bad value stored in clear is.
TEST_F(sanity_dir, UndecryptableCredentialsAreReportedNotReplaced) {
  load();
  const int32_t d = add_domain("a.example");
  const std::string secret = "a-long-secret-that-garbles-into-bytes-0123456789";
  const int32_t a = add_account(d, "40", "extensions", {{"password", secret}, {"mb_pin", secret}});
  // A second row file holds an invalid PIN in clear, as older files could.
  const int32_t b = add_account(d, "41", "extensions");
  ASSERT_TRUE(write_file_text(dir.file("extensions/" + std::to_string(sub_id(b)) + ".xml"),
                              "<?xml version=\"1.0\"?>\n<row><mb_pin>\xff</mb_pin></row>"));
  write_settings("<random>EBESExQVFhcYGRobHB0eHw==</random><version>5.1.0</version>");
  load_registry();
  extensions.load(str("extensions"));
  const std::string garbled = ext(a, "password");
  ASSERT_NE(garbled, secret);
  ASSERT_FALSE(is_valid_utf8(from_std(garbled))) << "the test needs garbage that is not UTF-8";
  ASSERT_EQ(ext(b, "mb_pin"), "\xff");
  log_capture log;
  database_sanity_check();
  EXPECT_EQ(ext(a, "password"), garbled);
  EXPECT_TRUE(log.has(
      "Database sanity check: password of user 40@a.example could not be decrypted, left unchanged",
      1));
  EXPECT_TRUE(log.has(
      "Database sanity check: mb_pin of user 40@a.example could not be decrypted, left unchanged",
      1));
  for (const std::string& line : log.texts()) EXPECT_EQ(line.find(secret), std::string::npos);
  EXPECT_TRUE(all_digits(ext(b, "mb_pin"))) << "a bad value stored in clear is replaced";
}

TEST_F(sanity_dir, VersionGates) {
  struct version_case {
    const char* version;  // null: no setting in the file
    bool split;
    bool copy;
    const char* after;
  };
  const version_case cases[] = {
      {nullptr, true, true, "5.1.0"},   {"", true, true, "5.1.0"},
      {"1.9.9", true, true, "5.1.0"},   {"2.0.3", false, true, "5.1.0"},
      {"2.0.4", false, false, "5.1.0"}, {"4.9.9", false, false, "5.1.0"},
      {"5.1", false, false, "5.1"},     {"5.1.0", false, false, "5.1.0"},
      {"6", false, false, "6"},
  };
  for (const version_case& c : cases) {
    SCOPED_TRACE(c.version ? c.version : "(none)");
    fresh_dir();
    load(c.version ? std::string("<version>") + c.version + "</version>" : std::string());
    const int32_t d = add_domain("a.example");
    const int32_t a = add_account(d, "40", "extensions",
                                  {{"display_name", "Ann Lee Smith"}, {"password", "pw-1"}});
    const int32_t single = add_account(d, "41", "extensions", {{"display_name", "Ann"}});
    const int32_t named =
        add_account(d, "42", "extensions", {{"display_name", "Bo Ek"}, {"first_name", "Bo"}});
    log_capture log;
    database_sanity_check();
    EXPECT_EQ(ext(a, "first_name"), c.split ? "Ann" : "");
    EXPECT_EQ(ext(a, "display_name"), c.split ? "Lee Smith" : "Ann Lee Smith");
    EXPECT_EQ(ext(single, "first_name"), c.split ? "Ann" : "");
    EXPECT_EQ(ext(single, "display_name"), c.split ? "" : "Ann");
    EXPECT_EQ(ext(named, "display_name"), "Bo Ek");
    EXPECT_EQ(ext(a, "web_pass"), c.copy ? "pw-1" : "");
    EXPECT_EQ(log.has("Upgrading from 1.x to 2.0", 0), c.split);
    EXPECT_EQ(to_std(ctrl_read_registry(reg_version)), c.after);
    load_registry();
    EXPECT_EQ(to_std(ctrl_read_registry(reg_version)), c.after) << "saved in the settings file";
  }
}

TEST_F(sanity_dir, GreetingNumbersAndTheOldGreetingForm) {
  load();
  const int32_t d = add_domain("a.example");
  const int32_t a =
      add_account(d, "40", "extensions", {{"personal", "recordings/personal12-3.wav"}}, 12);
  const int32_t same = add_account(d, "41", "extensions", {{"personal", "3"}});
  const int32_t other =
      add_account(d, "42", "extensions", {{"personal", "recordings/personal12-2.wav"}});
  const int32_t old_form = add_account(d, "43", "extensions", {{"name_use", "personal"}});
  const int32_t with_name = add_account(d, "44", "extensions", {{"name_use", "personal"}});
  const std::string old_file = "recordings/personal" + std::to_string(old_form) + ".wav";
  ASSERT_TRUE(write_file(str("RIFFgreeting"), from_std(old_file)));
  ASSERT_TRUE(write_file(str("RIFFname"),
                         from_std("recordings/name" + std::to_string(with_name) + ".wav")));
  log_capture log;
  database_sanity_check();
  EXPECT_EQ(ext(a, "personal"), "3");
  EXPECT_EQ(ext(same, "personal"), "3");
  EXPECT_EQ(ext(other, "personal"), "recordings/personal12-2.wav");

  EXPECT_EQ(ext(old_form, "personal"), "1");
  EXPECT_EQ(ext(old_form, "personal_greetings"), "1");
  EXPECT_EQ(ext(old_form, "name_use"), "false");
  EXPECT_EQ(file_text(dir.file("recordings/personal" + std::to_string(old_form) + "-1.wav")),
            "RIFFgreeting");
  EXPECT_FALSE(file_has_content(from_std(old_file)));
  EXPECT_EQ(ext(with_name, "name_use"), "true");
  EXPECT_EQ(ext(with_name, "personal"), "");
  EXPECT_TRUE(log.has("Upgrade personal greeting for user 43@a.example", 5));
}

// The new greeting cannot be written: the old file and the settings stay,
// so the next start tries again.
TEST_F(sanity_dir, FailedGreetingWriteKeepsTheOldFile) {
  load();
  const int32_t d = add_domain("a.example");
  const int32_t a = add_account(d, "43", "extensions", {{"name_use", "personal"}});
  const std::string old_file = "recordings/personal" + std::to_string(a) + ".wav";
  ASSERT_TRUE(write_file(str("RIFFgreeting"), from_std(old_file)));
  // Every write step of the pass in turn fails until the one that fails is
  // the greeting's; each try starts from the old form again.
  const std::string new_file = "recordings/personal" + std::to_string(a) + "-1.wav";
  bool failed_once = false;
  for (int step = 1; step <= 400 && !failed_once; ++step) {
    set_ext(a, "name_use", "personal");
    set_ext(a, "personal", "");
    set_ext(a, "personal_greetings", "");
    remove_file(from_std(new_file), true);
    ASSERT_TRUE(write_file(str("RIFFgreeting"), from_std(old_file)));
    set_file_write_fault(step);
    database_sanity_check();
    const bool fired = !file_write_fault_pending();
    set_file_write_fault(0);
    if (!fired) break;
    if (ext(a, "name_use") == "personal") {
      failed_once = true;
      EXPECT_EQ(file_text(dir.file(old_file)), "RIFFgreeting");
      EXPECT_EQ(ext(a, "personal"), "");
      EXPECT_EQ(ext(a, "personal_greetings"), "");
      EXPECT_FALSE(file_has_content(from_std(new_file)));
    }
  }
  ASSERT_TRUE(failed_once) << "no write step made the greeting write fail";
  database_sanity_check();
  EXPECT_EQ(ext(a, "name_use"), "false");
  EXPECT_EQ(ext(a, "personal"), "1");
  EXPECT_FALSE(file_has_content(from_std(old_file)));
}

TEST_F(sanity_dir, AcdLimitsSplitAndEveryAcdIsUpgraded) {
  load();
  const int32_t d = add_domain("a.example");
  struct limit_case {
    const char* limit;
    const char* after;
    const char* delay;
  };
  const limit_case cases[] = {
      {"10/5", "10", "5"}, {"10", "10", "2"}, {"10/", "10/", "2"}, {"/5", "/5", "2"}};
  std::vector<int32_t> ids;
  for (const limit_case& c : cases)
    ids.push_back(add_account(d, "50", "acds", {{"speed_limit", c.limit}, {"delay", "2"}}));
  database_sanity_check();
  for (size_t k = 0; k < ids.size(); ++k) {
    SCOPED_TRACE(cases[k].limit);
    EXPECT_EQ(cell(acds, sub_id(ids[k]), "speed_limit"), cases[k].after);
    EXPECT_EQ(cell(acds, sub_id(ids[k]), "delay"), cases[k].delay);
    EXPECT_EQ(acd_settings_upgrades[ids[k]], 1);
  }
}

TEST_F(sanity_dir, VoicemailMessagesWithoutAudio) {
  load();
  ASSERT_TRUE(write_file(str(""), str("recordings/msg1.wav")));
  ASSERT_TRUE(write_file(str("mp3"), str("recordings/msg1.mp3")));
  ASSERT_TRUE(write_file(str("RIFF"), str("recordings/msg2.wav")));
  ASSERT_TRUE(write_file(str("outside"), str("keep.mp3")));
  const int32_t empty =
      add(messages, {{"filename", "recordings/msg1.wav"}, {"mp3", "recordings/msg1.mp3"}});
  const int32_t present = add(messages, {{"filename", "recordings/msg2.wav"}});
  const int32_t missing = add(messages, {{"filename", "recordings/msg3.wav"}, {"mp3", "keep.mp3"}});
  const int32_t no_file = add(messages, {{"type", "vmail"}});
  log_capture log;
  database_sanity_check();
  EXPECT_FALSE(messages.row_exists(empty));
  EXPECT_FALSE(file_has_content(str("recordings/msg1.mp3")));
  EXPECT_TRUE(log.has("Deleting message " + std::to_string(empty) +
                          " because the associated file recordings/msg1.wav is not present",
                      2));
  EXPECT_TRUE(messages.row_exists(present));
  EXPECT_FALSE(messages.row_exists(missing));
  EXPECT_TRUE(file_has_content(str("keep.mp3"))) << "only media files are removed";
  EXPECT_TRUE(messages.row_exists(no_file));
}

TEST_F(sanity_dir, CoLinesTrunkHeadersAndMusic) {
  load();
  const int32_t d = add_domain("a.example");
  const int32_t trunk = add(trunks, {{"name", "t"}, {"hf", "{x}"}});
  const int32_t bare = add(trunks, {{"name", "u"}, {"hpai", "p"}});
  const int32_t held =
      add(colines, {{"trunk", std::to_string(trunk)}, {"user", "5"}, {"ts", "1"}, {"leg", "9"}});
  const int32_t held_account = add_account(d, "60", "colines", {}, 0, held);
  const int32_t orphan = add(colines, {{"trunk", "99"}});
  const int32_t orphan_account = add_account(d, "61", "colines", {}, 0, orphan);
  const int32_t no_account = add(colines, {{"trunk", std::to_string(trunk)}});
  log_capture log;
  database_sanity_check();
  EXPECT_TRUE(colines.row_exists(held));
  EXPECT_TRUE(users.row_exists(held_account));
  for (const char* column : {"user", "ts", "leg"})
    EXPECT_EQ(cell(colines, held, column), "") << column;
  EXPECT_FALSE(colines.row_exists(orphan));
  EXPECT_FALSE(users.row_exists(orphan_account));
  EXPECT_TRUE(log.has("Database sanity check: Deleting coline " + std::to_string(orphan), 0));
  EXPECT_FALSE(colines.row_exists(no_account));

  EXPECT_EQ(cell(trunks, trunk, "hf"), "{x}");
  trunks.load(str("trunks"));
  EXPECT_EQ(cell(trunks, bare, "hru"), "{request-uri}");
  EXPECT_EQ(cell(trunks, bare, "hf"), "{from}");
  EXPECT_EQ(cell(trunks, bare, "ht"), "{to}");
  EXPECT_EQ(cell(trunks, bare, "hpai"), "");
  EXPECT_EQ(mohs.row_count(), 3);
  EXPECT_EQ(file_text(dir.file("recordings/index.txt")), " ");
}

TEST_F(sanity_dir, RetiredSettingsMoveIntoEveryDomain) {
  load("<version>5.1.0</version><record_start>*11</record_start><mailbox_call>*12</mailbox_call>");
  const int32_t a = add_domain("a.example");
  const int32_t b = add_domain("b.example", {{"record_end", "x"}});
  database_sanity_check();
  for (int32_t d : {a, b}) {
    EXPECT_EQ(cell(domains, d, "record_start"), "*11");
    EXPECT_EQ(cell(domains, d, "record_end"), "");
    EXPECT_EQ(cell(domains, d, "mailbox_call"), "*12");
  }
  const std::string settings = file_text(dir.file("pbx.xml"));
  EXPECT_EQ(settings.find("<record_start>"), std::string::npos);
  EXPECT_EQ(settings.find("<mailbox_call>"), std::string::npos);
  load_registry();
  EXPECT_FALSE(retired_recording_migration);
  EXPECT_TRUE(retired_mailbox_call.empty());
}

TEST_F(sanity_dir, CallRecordDatesAndIndexRebuild) {
  struct rebuild_case {
    int records;
    int empty_f;
    bool rebuild;
  };
  const rebuild_case cases[] = {
      {8, 8, false}, {9, 5, true}, {10, 5, false}, {9, 4, false}, {0, 0, false}};
  for (const rebuild_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.empty_f) + " of " + std::to_string(c.records));
    fresh_dir();
    load();
    for (int k = 0; k < c.records; ++k) {
      const int32_t id = cdre.create_row(false);
      cdre.set(id, str("u"), str("3"), false);
      cdre.set(id, str("s"), str("86400.250"), false);
      cdre.set(id, str("sd"), str("19700102"), false);
      if (k >= c.empty_f) cdre.set(id, str("f"), str("x"), false);
      cdre.save_row(id);
    }
    log_capture log;
    database_sanity_check();
    EXPECT_EQ(log.has("Rebuilding index for table cdre", 2), c.rebuild);
  }
  const int32_t undated = cdre.create_row(false);
  cdre.set(undated, str("s"), str("86400.250"), false);
  cdre.set(undated, str("f"), str("x"), false);
  cdre.save_row(undated);
  database_sanity_check();
  EXPECT_EQ(to_std(cdre.get(undated, str("sd"))), "19700102");
}

TEST_F(sanity_dir, AppRegistrationsTakeTheDomainOfTheirAccount) {
  load();
  const int32_t d = add_domain("a.example");
  const int32_t a = add_account(d, "40", "extensions");
  const int32_t fixed = add(fcmregs, {{"user", std::to_string(a)}});
  const int32_t orphan = add(fcmregs, {{"user", "999"}});
  const int32_t kept = add(fcmregs, {{"user", "999"}, {"domain", "5"}});
  database_sanity_check();
  EXPECT_EQ(cell(fcmregs, fixed, "domain"), std::to_string(d));
  EXPECT_FALSE(fcmregs.row_exists(orphan));
  EXPECT_EQ(cell(fcmregs, kept, "domain"), "5");
}

// After one pass over a database full of faults, the next pass finds
// nothing to repair or delete.
TEST_F(sanity_dir, SecondPassLogsNothing) {
  load("");
  const int32_t d = add_domain("a.example");
  add_account(
      d, "40", "extensions",
      {{"display_name", "Ann Lee"}, {"mb_pin", "*"}, {"name_use", "personal"}, {"dial_plan", "1"}});
  add_account(d, "41", "extensions", {}, 0, 99);
  add_account(d, "50", "acds", {{"speed_limit", "10/5"}});
  add(hunts, {{"name", "stray"}});
  add(macs, {{"adr", "001122334455"}, {"user", "1"}});
  add(macs, {{"adr", "001122334456"}});
  add(user_alias, {{"name", "tel:77"}, {"user", "1"}, {"domain", "55"}});
  add(user_alias, {{"name", "78"}, {"user", "404"}, {"domain", "55"}});
  add(colines, {{"trunk", "9"}});
  add(messages, {{"filename", "recordings/msg9.wav"}});
  add(fcmregs, {{"user", "404"}});
  ASSERT_TRUE(write_file(str("RIFF"), str("recordings/personal1.wav")));
  {
    log_capture log;
    database_sanity_check();
    EXPECT_GE(log.count(), 8u);
  }
  log_capture log;
  database_sanity_check();
  for (const std::string& line : log.texts()) {
    for (const char* start :
         {"Fix domain", "Delete MAC", "User alias", "User ", "Database sanity check",
          "Upgrade personal", "Deleting message", "Upgrading from"})
      EXPECT_NE(line.rfind(start, 0), 0u) << line;
  }
}

}  // namespace
