// The start-up upgrades of recordings, call records and phones: dating from
// the call index, recordings that cannot be matched kept with their audio,
// passwords that are not UTF-8 replaced, and phones and templates handed to
// their in-memory owners.
#include "db/data/recording_upgrades.h"

#include <gtest/gtest.h>

#include <string>

#include "db/settings/settings_load.h"
#include "foundation/utf8.h"
#include "pbx/presence_standin.h"
#include "pbx/user_macs.h"
#include "provisioning/button_defaults_standin.h"
#include "tests/db/data/load_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/user_mac_rows.h"

namespace {

using load_test::load_dir;

// 2023-11-14 22:13:20 UTC.
constexpr const char* start_time = "1700000000.123";
constexpr const char* start_day = "20231114";

class recording_upgrades : public load_dir {
 protected:
  void SetUp() override {
    load_dir::SetUp();
    load_registry();
    register_tables();
    user_buttons.clear();
    user_button_templates.clear();
    button_lists.clear();
    button_defaults.clear();
  }
  void TearDown() override {
    user_buttons.clear();
    user_button_templates.clear();
    button_lists.clear();
    button_defaults.clear();
    load_dir::TearDown();
  }

  static int32_t disk_row(disk_table& t, const std::vector<std::pair<const char*, std::string>>& cells) {
    const int32_t id = t.create_row(false);
    for (const auto& [column, value] : cells) t.set(id, str(column), from_std(value), false);
    t.save_row(id);
    return id;
  }
  static std::string disk_cell(disk_table& t, int32_t id, const char* column) {
    return to_std(t.get(id, str(column)));
  }
  // A call index row and a recording of that call in the domain.
  int32_t recording(const std::string& cid, int32_t domain, const std::string& file,
                    const std::string& r = "") {
    dir.write(file, "RIFF");
    return disk_row(recs, {{"c", cid}, {"t", start_time}, {"r", r}, {"f", file},
                           {"d", std::to_string(domain)}});
  }
  void call_index(const std::string& cid, int32_t domain) {
    disk_row(cdri, {{"cid", cid}, {"d", std::to_string(domain)}, {"f", "from-" + cid},
                    {"t", "to-" + cid}});
  }
};

TEST_F(recording_upgrades, MatchedRecordingGetsItsDayAndParties) {
  const int32_t domain = row(domains, {{"name", "a.example"}});
  call_index("call-1", domain);
  const int32_t rec = recording("call-1", domain, "rec1.wav");
  check_recording_timestamps();
  EXPECT_EQ(disk_cell(recs, rec, "r"), start_day);
  EXPECT_EQ(disk_cell(recs, rec, "F"), "from-call-1");
  EXPECT_EQ(disk_cell(recs, rec, "T"), "to-call-1");
  // Written through: the row file holds the new cells.
  recs.read(str("recs"));
  EXPECT_EQ(disk_cell(recs, rec, "r"), start_day);
  EXPECT_EQ(disk_cell(recs, rec, "F"), "from-call-1");
}

// A lookup that fails is no proof that the recording is orphaned: the row and
// its audio stay, and the log names the file.
TEST_F(recording_upgrades, UnmatchedRecordingsAreKeptWithTheirAudio) {
  const int32_t domain = row(domains, {{"name", "a.example"}});
  const int32_t other = row(domains, {{"name", "b.example"}});
  call_index("other-domain", other);
  struct kept {
    const char* cid;
    int32_t domain;
    const char* file;
  } cases[] = {
      {"no-index-row", domain, "rec-a.wav"},
      {"other-domain", domain, "rec-b.wav"},
      {"no-domain", 77, "rec-c.wav"},
  };
  log_capture log(1);
  std::vector<int32_t> rows;
  for (const kept& c : cases) rows.push_back(recording(c.cid, c.domain, c.file));
  check_recording_timestamps();
  const std::vector<std::string> lines = log.texts();
  for (size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(cases[k].cid);
    EXPECT_TRUE(recs.row_exists(rows[k]));
    EXPECT_EQ(disk_cell(recs, rows[k], "r"), "");
    EXPECT_EQ(dir.read(cases[k].file), "RIFF");
    bool named = false;
    for (const std::string& line : lines)
      named = named || (line.find(cases[k].file) != std::string::npos &&
                        line.find("keeping") != std::string::npos);
    EXPECT_TRUE(named);
  }
}

TEST_F(recording_upgrades, UndatedRecordingsAreMatchedAgainOnlyWithSeveralDomains) {
  const int32_t domain = row(domains, {{"name", "a.example"}});
  call_index("call-1", domain);
  const int32_t rec = recording("call-1", domain, "rec1.wav", "00000000");
  check_recording_timestamps();
  EXPECT_EQ(disk_cell(recs, rec, "r"), "00000000");
  row(domains, {{"name", "b.example"}});
  check_recording_timestamps();
  EXPECT_EQ(disk_cell(recs, rec, "r"), start_day);
}

TEST_F(recording_upgrades, CallRecordsWithoutDayAreDated) {
  const int32_t domain = row(domains, {{"name", "a.example"}});
  const int32_t empty_day = disk_row(cdr, {{"d", std::to_string(domain)}, {"t0", start_time}});
  const int32_t zero_day =
      disk_row(cdr, {{"d", std::to_string(domain)}, {"t0", "86400.000"}, {"y", "00000000"}});
  const int32_t dated =
      disk_row(cdr, {{"d", std::to_string(domain)}, {"t0", start_time}, {"y", "20000101"}});
  check_recording_timestamps();
  EXPECT_EQ(disk_cell(cdr, empty_day, "y"), start_day);
  EXPECT_EQ(disk_cell(cdr, zero_day, "y"), "19700102");
  EXPECT_EQ(disk_cell(cdr, dated, "y"), "20000101");
}

TEST_F(recording_upgrades, PhonePasswordsThatAreNotUtf8AreReplaced) {
  const int32_t domain = row(domains, {{"name", "a.example"}});
  const int32_t bad = row(macs, {{"pass", "ab\xff"}, {"user", "5 6"}, {"templ", "3"},
                                 {"buttons", "{\"buttons\":[1]}"}});
  const int32_t empty = row(macs, {{"user", "7"}});
  const int32_t good = row(macs, {{"pass", "s\xc3\xa9same"}});
  load_buttons();
  const std::string pass = cell(macs, bad, "pass");
  ASSERT_EQ(pass.size(), 16u);
  for (char c : pass) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << pass;
  // Saved: a reload from the row file reads the new password.
  macs.load(str("macs"));
  EXPECT_EQ(cell(macs, bad, "pass"), pass);
  EXPECT_EQ(cell(macs, empty, "pass"), "");
  EXPECT_EQ(cell(macs, good, "pass"), "s\xc3\xa9same");
  // Every phone is registered with its accounts and buttons.
  EXPECT_TRUE(user_mac_rows(5).contains(bad));
  EXPECT_TRUE(user_mac_rows(6).contains(bad));
  EXPECT_TRUE(user_mac_rows(7).contains(empty));
  EXPECT_EQ(to_std(user_buttons[str::str_int(bad)]), "{\"buttons\":[1]}");
  EXPECT_EQ(user_button_templates[bad], 3);
  EXPECT_EQ(user_buttons.count(str::str_int(empty)), 0u);
  set_user_macs(bad, str("5 6"), str());
  set_user_macs(empty, str("7"), str());
  (void)domain;
}

TEST_F(recording_upgrades, TemplatesOfDeletedDomainsAreSkippedAndKept) {
  const int32_t domain = row(domains, {{"name", "a.example"}});
  const int32_t live = row(btmpl, {{"domain", std::to_string(domain)}, {"buttons", "[1]"},
                                   {"defaults", "model=x"}});
  const int32_t orphan = row(btmpl, {{"domain", "99"}, {"buttons", "[2]"}, {"defaults", "model=y"}});
  load_buttons();
  EXPECT_EQ(to_std(button_lists[live]), "[1]");
  EXPECT_EQ(to_std(button_defaults[{domain, live}]), "model=x");
  EXPECT_EQ(button_lists.count(orphan), 0u);
  EXPECT_EQ(button_defaults.count({99, orphan}), 0u);
  EXPECT_TRUE(btmpl.row_exists(orphan));
}

}  // namespace
