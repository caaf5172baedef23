#include "server/sip/enum_domain.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/char_class.h"
#include "foundation/str.h"

namespace {

std::string text_of(const str& s) { return std::string(s.data(), s.length()); }

TEST(EnumDomain, Numbers) {
  struct {
    const char* number;
    const char* expected;
  } cases[] = {
      {"+49 (30) 1234-5", "5.4.3.2.1.0.3.9.4.e164.arpa"},
      {"4930", "0.3.9.4.e164.arpa"},
      {"12+34", "4.3.2.1.e164.arpa"},       // a "+" inside is skipped
      {"++12", "2.1.e164.arpa"},
      {"1.2-3 [4]", "4.3.2.1.e164.arpa"},
      {"", "e164.arpa"},                     // no digits: just the suffix
      {"+- ()", "e164.arpa"},
      {"alice", ""},                         // a name: no lookup
      {"+4930x", ""},
      {"1-800-FLOWERS", ""},
      {"Z9", ""},
      {"\xc3\xa9" "12", "2.1.e164.arpa"},    // bytes above 127 are not letters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(text_of(enum_domain(str(c.number), str("e164.arpa"))), c.expected);
  }
  EXPECT_EQ(text_of(enum_domain(str("12"), str())), "2.1.");
}

TEST(CharClass, MembersOnly) {
  const char_class digits("0123456789");
  EXPECT_TRUE(digits.contains('7'));
  EXPECT_FALSE(digits.contains('a'));
  EXPECT_FALSE(digits.contains('\0'));
  const char_class high("\x80\xff" "a");
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(high.contains(static_cast<char>(c)), c == 0x80 || c == 0xff || c == 'a');
    if (c >= 128) {
      EXPECT_FALSE(digits.contains(static_cast<char>(c)));
    }
  }
}

}  // namespace
