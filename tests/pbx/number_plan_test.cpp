// National number formats: every plan against home, home-area, foreign and
// non-global numbers, the choice by country code when the plan names none,
// and short or odd inputs that must cut cleanly.
#include "pbx/number_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

struct plan_case {
  const char* number;
  const char* plan;
  const char* country_code;
  const char* area_code;
  const char* want;
};

std::string text(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

TEST(format_number_for_plan, Plans) {
  const plan_case cases[] = {
      {"+49301234567", "row", "49", "30", "1234567"},
      {"+49891234567", "row", "49", "30", "0891234567"},
      {"+441632960000", "row", "49", "30", "00441632960000"},
      {"+49301234567", "row", "49", "", "0301234567"},
      {"+49301234567", "row2", "49", "30", "0049301234567"},
      {"+49301234567", "row3", "49", "30", "0301234567"},
      {"+49301234567", "no0", "49", "30", "301234567"},
      {"+441632960000", "no0", "49", "30", "00441632960000"},
      {"+49301234567", "plus", "49", "30", "+49301234567"},
      {"+49301234567", "noplus", "49", "30", "49301234567"},
      {"+49301234567", "norewrite", "49", "30", "+49301234567"},
      {"+12125550123", "nanpa", "49", "30", "2125550123"},
      {"+49301234567", "nanpa", "49", "30", "01149301234567"},
      {"+12125550123", "nanpa2", "49", "30", "12125550123"},
      {"+49301234567", "nanpa2", "49", "30", "01149301234567"},
      {"+61212345678", "aus", "49", "30", "0212345678"},
      {"+49301234567", "aus", "49", "30", "001149301234567"},
      {"+81312345678", "jpn", "49", "30", "0312345678"},
      {"+49301234567", "jpn", "49", "30", "01049301234567"},
      // No plan named: the country code chooses.
      {"+12125550123", "", "1", "30", "2125550123"},
      {"+61212345678", "", "61", "30", "0212345678"},
      {"+81312345678", "", "81", "3", "0312345678"},
      {"+49301234567", "", "49", "30", "0301234567"},
      {"+49301234567", "", "", "30", "0049301234567"},
      {"+12125550123", "Row", "49", "30", "0012125550123"},
      {"+12125550123", "nanpa ", "49", "30", "0012125550123"},
      // Only "row" reads the area code; a home number in another area is
      // national, and an area code longer than the rest fails the test.
      {"+4930", "row", "49", "30", ""},
      {"+493", "row", "49", "30", "03"},
      {"+49301234567", "row3", "49", "301234567999", "0301234567"},
      // The fixed plans ignore the country code passed in.
      {"+49301234567", "nanpa", "49", "", "01149301234567"},
      {"+12125550123", "aus", "1", "", "001112125550123"},
      // A country code longer than the number, or one that only begins the
      // number's own, is not home.
      {"+4", "row3", "49", "", "004"},
      {"+491", "no0", "4", "", "91"},
  };
  for (const plan_case& c : cases) {
    SCOPED_TRACE(std::string(c.number) + " by \"" + c.plan + "\" cc " + c.country_code + " ac " + c.area_code);
    EXPECT_EQ(text(format_number_for_plan(str(c.number), str(c.plan), str(c.country_code), str(c.area_code))),
              c.want);
  }
}

TEST(format_number_for_plan, ShortAndOddNumbers) {
  const plan_case cases[] = {
      {"+", "nanpa", "49", "30", "011"},   {"+1", "nanpa", "49", "30", ""},
      {"+6", "aus", "", "", "00116"},       {"+61", "aus", "", "", "0"},
      {"+", "row", "49", "30", "00"},       {"+", "noplus", "", "", ""},
      {"+", "", "", "", "00"},              {"+49", "row", "49", "30", "0"},
  };
  for (const plan_case& c : cases) {
    SCOPED_TRACE(std::string(c.number) + " by \"" + c.plan + "\"");
    EXPECT_EQ(text(format_number_for_plan(str(c.number), str(c.plan), str(c.country_code), str(c.area_code))),
              c.want);
  }
}

// A number without a leading "+" (national, with an access prefix, short,
// empty, or garbage) is never changed, whatever the plan.
TEST(format_number_for_plan, NonGlobalNumbersUnchanged) {
  const char* plans[] = {"", "nanpa", "nanpa2", "aus", "jpn", "no0", "row", "row2", "row3", "plus", "noplus",
                         "norewrite", "other"};
  const char* numbers[] = {"", "0301234567", "0049301234567", "01149301234567", "00116121", "0103", "42",
                           " +49301234567", "abc"};
  for (const char* plan : plans)
    for (const char* number : numbers) {
      SCOPED_TRACE(std::string(number) + " by \"" + plan + "\"");
      EXPECT_EQ(text(format_number_for_plan(str(number), str(plan), str("49"), str("30"))), number);
    }
}

// Whatever the plan, the result of a global number ends with its last
// digits: every plan cuts a prefix and may add an access prefix, never
// touching the subscriber's part.
TEST(format_number_for_plan, GarbageKeepsSubscriberPart) {
  std::mt19937 rng(14221);
  const char* plans[] = {"", "nanpa", "nanpa2", "aus", "jpn", "no0", "row", "row2", "row3", "plus", "noplus",
                         "norewrite", "x"};
  const std::string bytes = "0123456789+#*a \x01\xff";
  for (int round = 0; round < 5000; ++round) {
    std::string n = "+";
    const int len = static_cast<int>(rng() % 14);
    for (int i = 0; i < len; ++i) n += bytes[rng() % bytes.size()];
    std::string cc, ac;
    for (int i = static_cast<int>(rng() % 4); i > 0; --i) cc += bytes[rng() % 4];
    for (int i = static_cast<int>(rng() % 4); i > 0; --i) ac += bytes[rng() % 4];
    const char* plan = plans[rng() % std::size(plans)];
    const std::string out =
        text(format_number_for_plan(str(n.data(), static_cast<int32_t>(n.size())), str(plan),
                                    str(cc.data(), static_cast<int32_t>(cc.size())),
                                    str(ac.data(), static_cast<int32_t>(ac.size()))));
    SCOPED_TRACE(n + " by \"" + plan + "\" cc " + cc + " ac " + ac + " -> " + out);
    ASSERT_LE(out.size(), n.size() + 4);
    // At most "+", the longest fixed country code or the codes given are
    // cut; the digits after them survive unchanged.
    const size_t cut = 1 + std::max<size_t>(3, cc.size() + ac.size());
    const std::string tail = n.size() > cut ? n.substr(cut) : "";
    ASSERT_GE(out.size(), tail.size());
    ASSERT_EQ(out.substr(out.size() - tail.size()), tail);
  }
}

}  // namespace
