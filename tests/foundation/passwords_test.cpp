#include "foundation/passwords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct generator {
  const char* name;
  str (*make)();
  const char* alphabet;
  size_t length;
};

const generator generators[] = {
    {"random_password", random_password,
     "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!$+#*_-", 16},
    {"random_digits", random_digits, "0123456789", 10},
};

// Every result has the length and alphabet; over enough results every
// character turns up at every position (a missing one would mean a biased
// or truncated draw; the chance of a false alarm is below 1e-15).
TEST(RandomCredentials, LengthAlphabetAndEveryCharacterAtEveryPosition) {
  for (const generator& g : generators) {
    SCOPED_TRACE(g.name);
    const size_t size = strlen(g.alphabet);
    std::vector<std::vector<int>> seen(g.length, std::vector<int>(size, 0));
    const int calls = 4000;
    for (int n = 0; n < calls; ++n) {
      str s = g.make();
      ASSERT_EQ(static_cast<size_t>(s.length()), g.length);
      for (size_t i = 0; i < g.length; ++i) {
        const char* at = strchr(g.alphabet, static_cast<char>(s.at(static_cast<int32_t>(i))));
        ASSERT_TRUE(at != nullptr && s.at(static_cast<int32_t>(i)) != 0) << "byte " << s.at(i);
        seen[i][static_cast<size_t>(at - g.alphabet)]++;
      }
    }
    for (size_t i = 0; i < g.length; ++i)
      for (size_t c = 0; c < size; ++c)
        EXPECT_GT(seen[i][c], 0) << "position " << i << " character " << g.alphabet[c];
    // No character is far more frequent than the others: the expected count
    // per cell is calls / size, a skewed draw would double some of them.
    for (size_t i = 0; i < g.length; ++i)
      for (size_t c = 0; c < size; ++c)
        EXPECT_LT(seen[i][c], 2 * calls / static_cast<int>(size)) << i << " " << g.alphabet[c];
  }
}

TEST(RandomCredentials, DigitsMayStartWithZero) {
  int leading_zero = 0;
  for (int n = 0; n < 2000 && leading_zero == 0; ++n)
    if (random_digits().at(0) == '0') leading_zero++;
  EXPECT_GT(leading_zero, 0);
}

}  // namespace
