#include "db/accounts/account_kinds.h"

#include <gtest/gtest.h>

#include <iterator>

#include "tests/db/accounts/group_tables_fixture.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/name_addr.h"
#include "tests/support/test_util.h"

namespace {

using group_test::group_tables;
using group_test::s;

TEST(account_kinds_duration, table_of_texts) {
  struct row {
    const char* text;
    int32_t seconds;
  };
  const row rows[] = {
      {"", 0},         {"   ", 0},      {" \t\r\n", 0}, {"90", 90},     {"10s", 10},
      {"5m", 300},     {" 5 m ", 300},  {"2h", 7200},   {"1d", 86400},  {"1w", 604800},
      {"5M", 5},       {"m", 0},        {"-2m", -120},  {"1.5h", 3600}, {"+3h", 10800},
      {"12x", 12},     {"abc", 0},      {"w5", 0},      {"h", 0},       {" 7 ", 7},
      {"2147483647s", 2147483647},      {"99999999w", INT32_MAX},       {"-99999999w", INT32_MIN},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(parse_duration_seconds(s(r.text)), r.seconds);
  }
}

TEST(account_kinds_duration, garbage_never_crashes) {
  const char bytes[] = {'\0', '\xff', 'm', '\x80', ' ', 'w', '-', '-', '9'};
  for (size_t n = 0; n <= sizeof bytes; ++n) (void)parse_duration_seconds(str(bytes, int32_t(n)));
}

class account_kinds : public group_tables {};

TEST_F(account_kinds, kind_family_compares_the_type_word_exactly) {
  using test_fn = bool (*)(int32_t);
  struct row {
    const char* word;
    test_fn test;
  };
  const row rows[] = {
      {"acds", account_is_acd},           {"orbits", account_is_orbit},
      {"hunts", account_is_hunt},         {"hoots", account_is_hoot},
      {"callingcards", account_is_callingcard}, {"ivrnodes", account_is_ivrnode},
      {"alerts", account_is_alert},       {"srvflags", account_is_srvflag},
      {"attendants", account_is_attendant}, {"conferences", account_is_conference},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.word);
    const int32_t right = add_account(domain, r.word, "x");
    std::string upper(r.word);
    upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
    const int32_t wrong_case = add_account(domain, upper.c_str(), "y");
    const int32_t other = add_account(domain, "extensions", "z");
    EXPECT_TRUE(r.test(right));
    EXPECT_FALSE(r.test(wrong_case));
    EXPECT_FALSE(r.test(other));
    EXPECT_FALSE(r.test(0));
    EXPECT_FALSE(r.test(99999));
    // The other tests of the family say no to this type.
    for (const row& o : rows)
      if (o.test != r.test) {
        EXPECT_FALSE(o.test(right)) << o.word;
      }
  }
}

TEST_F(account_kinds, enabled_selections_drop_exactly_true) {
  const int32_t other_domain = add_domain("b.example");
  struct row {
    const char* disabled;
    bool kept;
  };
  const row rows[] = {{"", true},      {"false", true}, {"true", false},
                      {"TRUE", true},  {"True", true},  {"true ", true}, {"yes", true}};
  std::vector<int32_t> expected;
  for (const row& r : rows) {
    const int32_t id = add_account(domain, "extensions", "n", "", r.disabled);
    if (r.kept) expected.push_back(id);
  }
  const int32_t hunt = add_account(domain, "hunts", "h");
  add_account(other_domain, "extensions", "o");

  EXPECT_EQ(ids(select_enabled_accounts2(s("domain"), str::str_int(domain), s("type"),
                                         s("extensions"))),
            expected);
  std::vector<int32_t> with_hunt = expected;
  with_hunt.push_back(hunt);
  EXPECT_EQ(ids(select_enabled_accounts(s("domain"), str::str_int(domain))), with_hunt);
  // The table's own selection is left as it was.
  EXPECT_EQ(users.select(s("domain"), str::str_int(domain)).size(), std::size(rows) + 1);
}

TEST_F(account_kinds, selection_of_only_disabled_accounts_is_empty) {
  add_account(domain, "extensions", "a", "", "true");
  add_account(domain, "extensions", "b", "", "true");
  EXPECT_TRUE(select_enabled_accounts(s("domain"), str::str_int(domain)).empty());
  EXPECT_TRUE(select_enabled_accounts(s("no_such_column"), s("x")).empty());
  EXPECT_TRUE(select_enabled_accounts2(s("domain"), str::str_int(domain), s("type"), s("hunts"))
                  .empty());
}

TEST_F(account_kinds, dialled_names) {
  add_account(domain, "extensions", "Alice");
  add_account(domain, "extensions", "bob", "", "true");
  add_account(domain, "extensions", "12");
  const int32_t other_domain = add_domain("b.example");
  add_account(other_domain, "extensions", "carol");
  struct row {
    const char* address;
    bool neither;
  };
  const row rows[] = {
      {"<sip:alice@a.example>", false}, {"<sip:ALICE@a.example>", false},
      {"<sip:bob@a.example>", true},    // disabled: any other text
      {"<sip:12@a.example>", false},    // an account, however short
      {"<sip:13@a.example>", true},     {"<sip:123@a.example>", false},
      {"<sip:+1@a.example>", true},     {"<sip:+12@a.example>", false},
      {"<sip:1+2@a.example>", true},    {"<sip:a.example>", true},
      {"<sip:nobody@a.example>", true}, {"<sip:carol@a.example>", true},
      {"<sip:++12@a.example>", true},   {"<tel:+4930123>", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.address);
    EXPECT_EQ(is_neither_account_nor_number(domain, name_addr(s(r.address))), r.neither);
  }
}

TEST_F(account_kinds, domain_audio_language_falls_back_to_system_then_en) {
  const int32_t account = add_extension("40");
  ctrl_write_registry(reg_language_audio, str(), false);
  EXPECT_EQ(get_account_domain_audio_language(account), s("en"));
  EXPECT_EQ(get_account_domain_audio_language(0), s("en"));
  ctrl_write_registry(reg_language_audio, s("fr"), false);
  EXPECT_EQ(get_account_domain_audio_language(account), s("fr"));
  domains.set(domain, s("lang_audio"), s("de"), false, false);
  EXPECT_EQ(get_account_domain_audio_language(account), s("de"));
}

TEST_F(account_kinds, leg_needs_both_account_and_trunk) {
  struct row {
    const char* ext;
    const char* trunk;
    bool both;
  };
  const row rows[] = {{"5", "3", true}, {"5", "", false}, {"", "3", false}, {"", "", false}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.ext) + "/" + r.trunk);
    const int32_t leg = legs.create_row(false);
    legs.set(leg, s("ext"), s(r.ext), false, false);
    legs.set(leg, s("trunk"), s(r.trunk), false, false);
    EXPECT_EQ(leg_has_account_and_trunk(leg), r.both);
  }
  EXPECT_FALSE(leg_has_account_and_trunk(0));
  EXPECT_FALSE(leg_has_account_and_trunk(424242));
}

}  // namespace
