#include "pbx/number_lookups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pbx/call_fixture.h"

namespace {

using namespace call_test;

class number_lookups : public call_world {};

// The trunk's own codes, else (only when it has neither) both of its
// domain's, reach the plan: the results tell which codes were used.
TEST_F(number_lookups, TrunkCodesFallBackToTheDomainOnlyWhenBothAreEmpty) {
  const int32_t d = row(domains, {{&col_domains_country_code, "49"}, {&col_domains_area_code, "711"}});
  const int32_t bare = row(domains, {{&col_domains_country_code, "44"}});
  struct trunk_case {
    const char* name;
    int32_t domain;
    const char* plan;
    const char* cc;
    const char* ac;
    const char* expected;
  };
  const trunk_case cases[] = {
      {"own codes", d, "nanpa", "1", "212", "+12125551234"},
      {"country code only: the empty area code stays", d, "nanpa", "1", "", "5551234"},
      {"area code only: the domain is not asked", d, "nanpa", "", "303", "+13035551234"},
      {"neither: both codes of the domain", d, "nanpa", "", "", "+17115551234"},
      {"neither, the domain has a country code only", bare, "row", "", "", "5551234"},
      {"neither, row plan with the domain's codes", d, "row", "", "", "+497115551234"},
  };
  for (const trunk_case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t tr = row(trunks, {{&col_trunks_glob, c.plan},
                                    {&col_trunks_domain, n(c.domain)},
                                    {&col_trunks_country_code, c.cc},
                                    {&col_trunks_area_code, c.ac}});
    EXPECT_EQ(t(trunk_global_number(tr, str("5551234"))), c.expected);
  }
  EXPECT_EQ(t(trunk_global_number(999, str("123"))), "123");  // a missing trunk: no plan, no codes
}

// The same rule as dialling: both sides cleaned, whole entries only, runs
// of blanks in the list are one separator.
TEST_F(number_lookups, EmergencyNumbersMatchWholeCleanedEntries) {
  const int32_t d = row(domains, {{&col_domains_e911, "  911   1-1-2 "}});
  const int32_t none = domain();
  const std::pair<const char*, bool> cases[] = {{"112", true},  {"911", true}, {"11", false},  {"9112", false},
                                                {"", false},    {"91", false}, {"112 ", true}, {"9-1-1", true},
                                                {"(911)", true}, {"+911", false}};
  for (const auto& [number, expected] : cases) {
    SCOPED_TRACE(number);
    EXPECT_EQ(is_emergency_number(d, str(number)), expected);
    EXPECT_FALSE(is_emergency_number(none, str(number)));
  }
}

TEST_F(number_lookups, CallerLanguageByCountryPrefix) {
  const int32_t d = row(domains, {{&col_domains_lang_patterns, "49:de  1:EN 33 3:fr:x :es 4:"},
                                  {&col_domains_lang_audio, "De-ch"}});
  const int32_t plain = row(domains, {{&col_domains_lang_audio, "it"}});
  struct lang_case {
    int32_t domain;
    const char* number;
    const char* expected;
  };
  const lang_case cases[] = {
      {d, "+4971112345", "de"},       // first word
      {d, "+15551234", "en"},         // lower case
      {d, "+3312345", "fr"},          // "33" has no colon; "3:fr:x" takes the text up to the second colon
      {d, "+4412345", "De-ch"},       // "4:" has an empty language; ":es" an empty prefix
      {d, "4971112345", "De-ch"},     // no "+": the pattern is not looked at
      {d, "+", "De-ch"},
      {d, "", "De-ch"},
      {plain, "+4971112345", "it"},   // no patterns
      {999, "+4971112345", ""},       // no domain
  };
  for (const lang_case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(t(caller_language(c.domain, str(c.number))), c.expected);
  }
}

TEST_F(number_lookups, ShorterPrefixWrittenFirstHidesALongerOne) {
  const int32_t d = row(domains, {{&col_domains_lang_patterns, "4:de 41:fr"}, {&col_domains_lang_audio, "en"}});
  EXPECT_EQ(t(caller_language(d, str("+41441234567"))), "de");
}

}  // namespace
