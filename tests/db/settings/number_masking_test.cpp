#include "db/settings/number_masking.h"

#include <gtest/gtest.h>

#include "db/settings/registry.h"
#include "tests/support/test_util.h"

namespace {

struct masking_case {
  const char* party;
  int32_t n;
  const char* expected;
};

TEST(PartyNumberMasking, Table) {
  const masking_case cases[] = {
      // Display name and number the same "+" number: both masked.
      {"\"+4930123456\" <sip:+4930123456@example.com>", 4,
       "\"+493012XXXX\" <sip:+493012XXXX@example.com>"},
      // n + 3 characters qualify, one fewer does not.
      {"<sip:1234567@example.com>", 4, "<sip:123XXXX@example.com>"},
      {"<sip:123456@example.com>", 4, "<sip:123456@example.com>"},
      // Not a number and no "+": unchanged.
      {"\"Alice\" <sip:alice@example.com>", 4, "\"Alice\" <sip:alice@example.com>"},
      // Only the number is masked when the display name ends differently.
      {"\"Reception\" <sip:+4930123456@example.com>", 4,
       "\"Reception\" <sip:+493012XXXX@example.com>"},
      // Display name ending in the same digits as the number.
      {"\"Bob 3456\" <sip:+4930123456@example.com>", 4,
       "\"Bob XXXX\" <sip:+493012XXXX@example.com>"},
      // Shorter than n but starting with "+": all of it becomes the mask,
      // which is no longer than the number.
      {"<sip:+12@example.com>", 4, "<sip:XXX@example.com>"},
      {"<sip:+4930123456@example.com>", 2, "<sip:+49301234XX@example.com>"},
      // A tel: URI carries its number where others have the host.
      {"<tel:+4930123456>", 4, "<tel:+493012XXXX>"},
      // Nothing parsable.
      {"", 4, ""},
      {"garbage <<>>", 4, "garbage <<>>"},
  };
  for (const masking_case& c : cases) {
    SCOPED_TRACE(std::string(c.party) + " n=" + std::to_string(c.n));
    EXPECT_EQ(to_std(mask_party_digits(str(c.party), c.n)), c.expected);
  }
}

TEST(PartyNumberMasking, NoMaskingGivesTheTextByteForByte) {
  // Odd spacing and parameters that a rebuild would normalise.
  const str party("  \"+4930123456\"   <sip:+4930123456@Example.com;user=phone>;tag=ab  ");
  EXPECT_EQ(to_std(mask_party_digits(party, 0)), to_std(party));
  EXPECT_EQ(to_std(mask_party_digits(party, -3)), to_std(party));
}

// The call lists take the count from the system setting.
TEST(PartyNumberMasking, CountFromSetting) {
  const str saved = ctrl_read_registry(reg_last_digits);
  const str party("\"+4930123456\" <sip:+4930123456@example.com>");
  ctrl_write_registry(reg_last_digits, str("3"), false);
  EXPECT_EQ(to_std(mask_party_digits(party, ctrl_read_registry(reg_last_digits).to_int())),
            "\"+4930123XXX\" <sip:+4930123XXX@example.com>");
  ctrl_write_registry(reg_last_digits, str("0"), false);
  EXPECT_EQ(to_std(mask_party_digits(party, ctrl_read_registry(reg_last_digits).to_int())),
            to_std(party));
  ctrl_write_registry(reg_last_digits, saved, false);
}

// The count is a setting anyone with system rights can raise: a huge one
// must hide the number, not build a mask of that many letters.
TEST(PartyNumberMasking, CountBoundedByTheNumbersLength) {
  const masking_case cases[] = {
      {"<sip:+4930123456@example.com>", 1000000, "<sip:XXXXXXXXXXX@example.com>"},
      {"\"+4930123456\" <sip:+4930123456@example.com>", 1000000,
       "\"XXXXXXXXXXX\" <sip:XXXXXXXXXXX@example.com>"},
      {"<tel:+4930123456>", 1000000, "<tel:XXXXXXXXXXX>"},
      // Exactly the number's length and one more give the same text.
      {"<sip:+4930123456@example.com>", 11, "<sip:XXXXXXXXXXX@example.com>"},
      {"<sip:+4930123456@example.com>", 12, "<sip:XXXXXXXXXXX@example.com>"},
      {"<sip:+4930123456@example.com>", 10, "<sip:+XXXXXXXXXX@example.com>"},
  };
  for (const masking_case& c : cases) {
    SCOPED_TRACE(std::string(c.party) + " n=" + std::to_string(c.n));
    EXPECT_EQ(to_std(mask_party_digits(str(c.party), c.n)), c.expected);
  }
}

TEST(PartyNumberMasking, GarbageNeverCrashes) {
  const char* inputs[] = {"<", ">", "\"", "\"unterminated <sip:+1", "sip:", "<sip:@>",
                          "\r\n<sip:+123456@x>\r\n", "<sip:+123456@x", "\x01\xff<sip:+1>"};
  for (const char* in : inputs) {
    SCOPED_TRACE(in);
    const std::string out = to_std(mask_party_digits(str(in), 4));
    EXPECT_LE(out.size(), std::string(in).size() + 16);
  }
  // A count larger than any number must not overflow.
  EXPECT_EQ(to_std(mask_party_digits(str("<sip:1234567@x>"), 2147483647)), "<sip:1234567@x>");
}

}  // namespace
