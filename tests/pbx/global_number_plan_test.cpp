// Numbers as carriers write them, by numbering plan, into global form.
#include "pbx/global_number_plan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct plan_case {
  const char* number;
  const char* plan;
  const char* country_code;
  const char* area_code;
  const char* want;
};

std::string run(const plan_case& c) {
  const str out = global_number_for_plan(0, str(c.number), str(c.plan), str(c.country_code), str(c.area_code));
  return std::string(out.data(), static_cast<size_t>(out.length()));
}

TEST(global_number_for_plan, EveryPlanAndItsFallThrough) {
  const plan_case cases[] = {
      // A global number stays as written, punctuation included.
      {"+41 44 123 45 67", "nanpa", "1", "212", "+41 44 123 45 67"},
      {"+41 44 123 45 67", "row", "49", "30", "+41 44 123 45 67"},
      // nanpa and nanpa2
      {"555-1234", "nanpa", "1", "212", "+12125551234"},
      {"555-1234", "nanpa", "1", "0212", "555-1234"},
      {"555-1234", "nanpa", "1", "", "555-1234"},
      {"(212) 555-1234", "nanpa", "1", "", "+12125551234"},
      {"1 212 555 1234", "nanpa", "1", "", "+12125551234"},
      {"011 41 44 123 45 67", "nanpa", "1", "", "+41441234567"},
      {"011 41 44 123 45 67", "nanpa2", "1", "", "+41441234567"},
      {"2125551234", "nanpa2", "", "", "+12125551234"},
      {"12 3456 7890 12", "nanpa", "1", "212", "12 3456 7890 12"},  // 12 digits: no rule
      // aus
      {"0011 61 2 1234 5678", "aus", "61", "", "+61212345678"},
      {"02 1234 5678", "aus", "61", "", "+61212345678"},
      {"9123 4567", "aus", "61", "2", "9123 4567"},
      // row and row2
      {"30123456", "row", "49", "-", "+4930123456"},
      {"123456", "row", "49", "30", "+4930123456"},
      {"030 123456", "row", "49", "", "+4930123456"},
      {"0041 44 123 45 67", "row", "49", "30", "+41441234567"},
      {"0041 44 123 45 67", "row2", "", "", "+41441234567"},
      {"30123456", "row", "", "-", "30123456"},
      {"030123456", "row2", "", "30", "030123456"},
      {"30123456", "row", "49", "", "30123456"},
      // noplus
      {"0011 61 2 1234 5678", "noplus", "", "", "+61212345678"},
      {"011 41 44 123 45 67", "noplus", "", "", "+41441234567"},
      {"0041441234567", "noplus", "", "", "+41441234567"},
      {"030 123456", "noplus", "49", "", "+4930123456"},
      {"030 123456", "noplus", "", "", "+030123456"},
      {"4930123456", "noplus", "49", "", "+4930123456"},
      // no0
      {"1234567", "no0", "33", "", "+331234567"},
      {"0033 1234567", "no0", "49", "", "+331234567"},
      {"1234567", "no0", "", "", "+1234567"},
      // Too short, or not a plain number: unchanged under every plan.
      {"12345", "nanpa", "1", "212", "12345"},
      {"12345", "aus", "61", "", "12345"},
      {"12345", "row", "49", "-", "12345"},
      {"12345", "noplus", "49", "", "12345"},
      {"12345", "no0", "33", "", "12345"},
      {"*72 555 1234", "nanpa", "1", "212", "*72 555 1234"},
      {"555#1234", "noplus", "1", "", "555#1234"},
      {"5551234;ext=1", "no0", "1", "", "5551234;ext=1"},
      {"sip:5551234@x", "no0", "1", "", "sip:5551234@x"},
      {"", "no0", "1", "", ""},
      {"1.2-3(4)5 6", "no0", "33", "", "+33123456"},
  };
  for (const plan_case& c : cases) {
    SCOPED_TRACE(std::string(c.number) + " / " + c.plan + " / " + c.country_code + " / " + c.area_code);
    EXPECT_EQ(run(c), c.want);
  }
}

// The trunk look-up has no domain: an unknown plan without country code
// leaves the number alone there, and the table plans work the same.
TEST(global_number_for_plan, TrunkFormWithoutDomain) {
  EXPECT_EQ(global_number_for_trunk_plan(str("555-1234"), str("nanpa"), str("1"), str("212")),
            str("+12125551234"));
  EXPECT_EQ(global_number_for_trunk_plan(str("0711 123456"), str("other"), str(""), str("")),
            str("0711 123456"));
  EXPECT_EQ(global_number_for_trunk_plan(str("+49711"), str("no0"), str("33"), str("")), str("+49711"));
}

}  // namespace
