#include "db/accounts/display_texts.h"

#include <gtest/gtest.h>

#include "db/settings/registry.h"
#include "tests/db/accounts/accounts_tables_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_util.h"

namespace {

using accounts_test::accounts_tables;

class DisplayTexts : public accounts_tables {
 protected:
  void SetUp() override {
    accounts_tables::SetUp();
    domains.add_column(str("lang_web"));
    home = add_domain({"example.com"});
    other = add_domain({"other.com"});
    ctrl_write_registry(reg_timeformat, str(), false);
    ctrl_write_registry(reg_dateformat, str(), false);
  }
  void TearDown() override {
    ctrl_write_registry(reg_timeformat, str(), false);
    ctrl_write_registry(reg_dateformat, str(), false);
    accounts_tables::TearDown();
  }
  int32_t home = 0;
  int32_t other = 0;
};

TEST_F(DisplayTexts, PartyDisplay) {
  struct {
    const char* party;
    const char* hint;
    bool domain_zero;
    const char* expected;
  } cases[] = {
      // Neither display name nor user: the anonymous word.
      {"<sip:@example.com>", "mobile", false, "Unknown"},
      {"", "mobile", false, "Unknown"},
      // Local party without display name: number and hint.
      {"<sip:123@example.com>", "mobile", false, "123 (mobile)"},
      {"<sip:123@EXAMPLE.com>", "", false, "123"},
      {"<sip:+4930123@carrier.net;user=Phone>", "mobile", false, "+4930123 (mobile)"},
      {"<tel:+4930123>", "desk", true, "+4930123 (desk)"},
      // Foreign host: number, "@" and that host, no hint.
      {"<sip:123@other.com>", "mobile", false, "123@other.com"},
      // Display name equal to the number: alone; otherwise with the number.
      {"\"123\" <sip:123@example.com>", "mobile", false, "123"},
      {"\"Alice\" <sip:123@example.com>", "mobile", false, "Alice (123)"},
      {"\"Alice\" <sip:123@other.com>", "mobile", false, "Alice (123@other.com)"},
      {"\"123@other.com\" <sip:123@other.com>", "", false, "123@other.com"},
      // Without a domain the party never counts as local.
      {"\"Alice\" <sip:123@nowhere.org>", "", true, "Alice (123@nowhere.org)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.party);
    const int32_t d = c.domain_zero ? 0 : home;
    EXPECT_EQ(to_std(format_party_display(str(c.party), d, str(c.hint))), c.expected);
  }
}

TEST_F(DisplayTexts, UnknownHostFallsToTheLocalhostDomain) {
  add_domain_alias(home, "localhost");
  EXPECT_EQ(to_std(format_party_display(str("<sip:55@unknown.org>"), home, str("x"))),
            "55 (x)");
}

TEST_F(DisplayTexts, DisplayHint) {
  EXPECT_EQ(to_std(append_display_hint(str("Bob"), str("cell"))), "Bob (cell)");
  EXPECT_EQ(to_std(append_display_hint(str("Bob"), str())), "Bob");
  EXPECT_EQ(to_std(append_display_hint(str(), str("cell"))), " (cell)");
}

TEST_F(DisplayTexts, LocalAddressAndUser) {
  EXPECT_EQ(to_std(party_local_address(str("<sip:123@other.com>"), home)), "123@example.com");
  EXPECT_EQ(to_std(party_local_address(str("<sip:123@example.com>"), home)), "123");
  EXPECT_EQ(to_std(party_local_address(str("<sip:+49301234@x.net;user=phone>"), home)),
            "+49301234");
  EXPECT_EQ(to_std(party_local_address(str("<sip:7@x.net>"), 999)), "7@");
  EXPECT_EQ(to_std(get_uri_user(str("\"A\" <sip:bob@example.com>"))), "bob");
  EXPECT_EQ(to_std(get_uri_user(str("<tel:+4930123;phone-context=x>"))), "+4930123");
  EXPECT_EQ(to_std(get_uri_user(str("sip:carol@example.com;tag=1"))), "carol");
  EXPECT_EQ(to_std(get_uri_user(str(""))), "");
  EXPECT_EQ(to_std(get_uri_user(str("<<\"garbage"))), "");
}

TEST_F(DisplayTexts, DateAndTimePerCountry) {
  const str afternoon("1706979909.123");  // 2024-02-03 17:05:09 UTC
  const str gmt("GMT");
  struct {
    const char* country;
    bool year;
    bool seconds;
    const char* expected;
  } cases[] = {
      {"1", true, true, "02/03/2024 5:05:09P"},
      {"1", false, false, "02/03 5:05P"},
      {"44", true, true, "03/02/2024 17:05:09"},
      {"61", false, true, "03/02 17:05:09"},
      {"49", true, true, "03.02.2024 17:05:09"},
      {"49", false, false, "03.02 17:05"},
      {"", true, false, "03.02.2024 17:05"},
      {"01", true, true, "03.02.2024 17:05:09"},  // compared exactly
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.country);
    domains.set(home, str("country_code"), str(c.country), false, false);
    EXPECT_EQ(to_std(format_date_time(home, afternoon, gmt, c.year, c.seconds)), c.expected);
  }
}

TEST_F(DisplayTexts, TwelveHourClockAndSettings) {
  const str gmt("GMT");
  domains.set(home, str("country_code"), str("49"), false, false);
  ctrl_write_registry(reg_timeformat, str("12"), false);
  EXPECT_EQ(to_std(format_date_time(home, str("1706918400"), gmt, false, false)), "03.02 12:00A");
  EXPECT_EQ(to_std(format_date_time(home, str("1706918407"), gmt, false, true)),
            "03.02 12:00:07A");
  EXPECT_EQ(to_std(format_date_time(home, str("1706961600"), gmt, false, false)), "03.02 12:00P");
  EXPECT_EQ(to_std(format_date_time(home, str("1706963400"), gmt, false, false)), "03.02 12:30P");
  EXPECT_EQ(to_std(format_date_time(home, str("1706950200"), gmt, false, false)), "03.02 8:50A");
  EXPECT_EQ(to_std(format_date_time(home, str("1735689599"), gmt, true, true)),
            "31.12.2024 11:59:59P");
  // Settings win over the country: 24-hour clock and US order for country 1.
  domains.set(home, str("country_code"), str("1"), false, false);
  ctrl_write_registry(reg_timeformat, str("24"), false);
  ctrl_write_registry(reg_dateformat, str("uk"), false);
  EXPECT_EQ(to_std(format_date_time(home, str("1706979909"), gmt, true, false)),
            "03/02/2024 17:05");
  ctrl_write_registry(reg_dateformat, str("iso"), false);
  EXPECT_EQ(to_std(format_date_time(home, str("1706979909"), gmt, true, false)),
            "03.02.2024 17:05");
}

TEST_F(DisplayTexts, DateOfOddInput) {
  const str gmt("GMT");
  // Garbage reads as time 0; the formatter never fails on it.
  EXPECT_EQ(to_std(format_date_time(home, str("garbage"), gmt, true, true)),
            "01.01.1970 00:00:00");
  EXPECT_EQ(to_std(format_date_time(0, str(""), str("Nowhere/Zone"), false, true)),
            "01.01 00:00:00");
}

TEST(DurationText, HoursMinutesSeconds) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"59", "00:59"},         {"3600", "1:00:00"}, {"36000", "10:00:00"},
               {"", ""},                {"0", "00:00"},      {"61", "01:01"},
               {"3661", "1:01:01"},     {"86399", "23:59:59"}, {"360000", "100:00:00"},
               {"abc", "00:00"},        {"90.7", "01:30"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(to_std(format_duration_hms(str(c.in))), c.out);
  }
}

TEST(CallRecordTimes, StartAndTalkTime) {
  temp_dir dir;
  ASSERT_TRUE(dir.create("cdrt_times"));
  ASSERT_TRUE(dir.enter());
  const str saved_name = cdrt.name;
  cdrt.clear();
  cdrt.read(str("cdrt"));
  struct {
    const char* s;
    const char* c;
    const char* e;
    const char* start;
    const char* talk;
  } cases[] = {
      {"1706979909.123", "1706979912.900", "1706980000.001", "1706979909.123", "88"},
      {"1706979909.123", "", "1706980000.001", "1706979909.123", "keep"},  // never connected
      {"", "1706979912", "1706980000", "", "keep"},                         // no start
      {"100", "200", "", "100", "0"},  // still running: no wrap-around
      {"100", "200", "150", "100", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.s) + "/" + c.c + "/" + c.e);
    const int32_t id = cdrt.create_row(false);
    cdrt.set(id, str("s"), str(c.s), false);
    cdrt.set(id, str("c"), str(c.c), false);
    cdrt.set(id, str("e"), str(c.e), false);
    cdrt.save_row(id);
    str start("old"), talk("keep");
    cdr_start_and_talk_time(id, start, talk);
    EXPECT_EQ(to_std(start), c.start);
    EXPECT_EQ(to_std(talk), c.talk);
  }
  str start("old"), talk("keep");
  cdr_start_and_talk_time(9999, start, talk);
  EXPECT_EQ(to_std(start), "");
  EXPECT_EQ(to_std(talk), "keep");
  cdrt.clear();
  cdrt.name = saved_name;
}

}  // namespace
