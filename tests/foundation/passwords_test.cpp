#include "foundation/passwords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/scripted_random.h"
#include "tests/support/test_util.h"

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

std::vector<uint8_t> descending(int from, int to) {
  std::vector<uint8_t> out;
  for (int b = from; b >= to; --b) out.push_back(static_cast<uint8_t>(b));
  return out;
}

// Bytes at or above the largest multiple of the alphabet size (207 of 69
// characters, 250 of 10 digits) are thrown away, not folded onto the first
// characters: fed every such byte first, then chosen ones, a generator gives
// exactly the characters of the chosen ones.
TEST(RandomCredentials, BytesThatWouldBiasTheDrawAreRejected) {
  struct row {
    const char* name;
    str (*make)();
    std::vector<uint8_t> rejected;
    std::vector<uint8_t> accepted;
    const char* expected;
  };
  const row rows[] = {
      {"random_password", random_password, descending(255, 207),
       {206, 0, 68, 69, 137, 138, 205, 1, 100, 50, 180, 7, 150, 90, 30, 120}, "-0-0-0_1vOG7cluP"},
      {"random_digits", random_digits, descending(255, 250), {249, 0, 9, 10, 123, 245, 57, 88, 201, 34},
       "9090357814"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<uint8_t> script = r.rejected;
    script.insert(script.end(), r.accepted.begin(), r.accepted.end());
    scripted_random source(script);
    EXPECT_EQ(to_std(r.make()), r.expected);
  }
}

TEST(RandomCredentials, DigitsMayStartWithZero) {
  int leading_zero = 0;
  for (int n = 0; n < 2000 && leading_zero == 0; ++n)
    if (random_digits().at(0) == '0') leading_zero++;
  EXPECT_GT(leading_zero, 0);
}

}  // namespace
