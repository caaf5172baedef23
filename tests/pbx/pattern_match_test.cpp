// Dial-string patterns: the element table, malformed classes and ranges,
// and agreement with a plain backtracking reading of the rules on random
// garbage (the matcher walks patterns without "%" with at most one
// back-track mark and keeps partial results for the others; neither may
// change an answer).
#include "pbx/pattern_match.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct pattern_case {
  const char* text;
  const char* pattern;
  bool want;
};

void check(const pattern_case* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const pattern_case& c = cases[i];
    SCOPED_TRACE(std::string("\"") + c.text + "\" ~ \"" + c.pattern + "\"");
    EXPECT_EQ(pattern_match(str(c.text), str(c.pattern)), c.want);
  }
}

TEST(pattern_match, Elements) {
  const pattern_case cases[] = {
      {"", "", true},           {"123", "", false},       {"", "*", true},
      {"", "%", true},          {"", "?", false},         {"", "$", false},
      {"", "[0-9]", false},     {"4711", "47??", true},   {"4711", "47?", false},
      {"4711", "4*", true},     {"4711", "*1", true},     {"+4930123", "+49*", true},
      {"004930123", "+49*", false}, {"12#", "12$", true}, {"12a", "12$", false},
      {"1234", "1%", true},     {"1", "1%", true},        {"12a4", "1%", false},
      {"12a4", "1*4", true},    {"1#0", "1%0", true},     {"Office", "office", false},
      {"office", "office", true}, {"*7", "\\*7", true},   {"17", "\\*7", false},
      {"1", "1\\", true},       {"12", "1\\", false},     {"a\\", "a\\\\", true},
      {"a%", "a\\%", true},     {"ab", "a\\%", false},    {"a[", "a\\[", true},
      // "%" never passes a character that is not dialable, "*" does.
      {"1-2+3*4#", "%", true},  {"1 2", "%", false},      {"1 2", "1*2", true},
      {"12.34", "%.%", true},   {"ab", "a%b", true},      {"a1xb", "a%b", false},
      // Several run wildcards, backtracking needed.
      {"abcabd", "*ab?", true}, {"aaa", "*a*a*a*", true}, {"aa", "*a*a*a*", false},
  };
  check(cases, std::size(cases));
}

TEST(pattern_match, Classes) {
  const pattern_case cases[] = {
      {"123", "[1-3]23", true},   {"423", "[1-3]23", false}, {"523", "[15]23", true},
      {"a", "[a-z]", true},       {"A", "[a-z]", false},     {"-", "[-5]", true},
      {"5", "[-5]", true},        {"555", "[0-9][0-9][0-9]", true},
      {"5555", "[0-9][0-9][0-9]", false},
      // Ranges read strictly left to right; "-" after a range is a member.
      {"-", "[1-3-]", true},      {"2", "[1-3-]", true},
      // Wildcards and backslash are ordinary members inside a class.
      {"*", "[*?]", true},        {"x", "[*?]", false},      {"\\", "[\\]", true},
      {"[", "[[]", true},
      // Malformed: empty class, missing "]", reversed, single-point and open
      // ranges end the match once the walk reaches them.
      {"5", "[5-5]", false},      {"5", "[9-05]", false},    {"5", "[59-0]", true},
      {"8", "[18-9]", true},      {"1", "[12-]", true},      {"2", "[12-]", false},
      {"123", "[]123", false},    {"1", "[1", false},        {"", "[]", false},
      // What came before a malformed piece has been compared already.
      {"x1", "y[1", false},       {"4711", "47[1", false},
      // Bytes above 127 compare unsigned.
      {"\xe9", "[a-\xff]", true}, {"\xe9", "[\x80-\xa0]", false},
  };
  check(cases, std::size(cases));
}

TEST(pattern_match, LongInputsEndQuickly) {
  EXPECT_FALSE(pattern_match(str::str_repeat('1', 200), str::str_repeat('*', 60) + str("2")));
  EXPECT_FALSE(pattern_match(str::str_repeat('1', 200), str::str_repeat('%', 60) + str("2")));
  EXPECT_TRUE(pattern_match(str::str_repeat('1', 200), str::str_repeat('%', 60) + str("1")));
  // Without run wildcards a long text is a plain walk.
  EXPECT_TRUE(pattern_match(str::str_repeat('7', 1000), str::str_repeat('$', 1000)));
  EXPECT_FALSE(pattern_match(str::str_repeat('7', 100000), str("7")));
  // A pattern over the length limit matches nothing, not even what "*" would.
  EXPECT_FALSE(pattern_match(str(""), str::str_repeat('*', max_pattern_length + 1)));
}

// The rules read literally: recursive descent, backtracking at "*" and "%",
// no table. Exponential, so it only meets short inputs.
bool dialable(unsigned char c) {
  return (c >= '0' && c <= '9') || c == '#' || c == '*' || c == '+' || c == '-';
}

bool reference(const std::string& s, const std::string& p) {
  if (p.empty()) return s.empty();
  const unsigned char c = static_cast<unsigned char>(p[0]);
  switch (c) {
    case '?':
      return !s.empty() && reference(s.substr(1), p.substr(1));
    case '$':
      return !s.empty() && dialable(static_cast<unsigned char>(s[0])) && reference(s.substr(1), p.substr(1));
    case '*':
      for (size_t i = 0; i <= s.size(); ++i)
        if (reference(s.substr(i), p.substr(1))) return true;
      return false;
    case '%':
      for (size_t i = 0;; ++i) {
        if (reference(s.substr(i), p.substr(1))) return true;
        if (i >= s.size() || !dialable(static_cast<unsigned char>(s[i]))) return false;
      }
    case '[': {
      const size_t close = p.find(']');
      if (close == std::string::npos || close == 1) return false;
      const std::string cls = p.substr(1, close - 1);
      const int ch = s.empty() ? -1 : static_cast<unsigned char>(s[0]);
      for (size_t k = 0; k < cls.size();) {
        const auto lo = static_cast<unsigned char>(cls[k]);
        if (k + 1 < cls.size() && cls[k + 1] == '-') {
          if (k + 2 >= cls.size() || static_cast<unsigned char>(cls[k + 2]) <= lo) return false;
          if (ch >= lo && ch <= static_cast<unsigned char>(cls[k + 2])) return reference(s.substr(1), p.substr(close + 1));
          k += 3;
        } else {
          if (ch == lo) return reference(s.substr(1), p.substr(close + 1));
          k += 1;
        }
      }
      return false;
    }
    case '\\':
      if (p.size() == 1) return s.empty();
      return !s.empty() && s[0] == p[1] && reference(s.substr(1), p.substr(2));
    default:
      return !s.empty() && static_cast<unsigned char>(s[0]) == c && reference(s.substr(1), p.substr(1));
  }
}

TEST(pattern_match, AgreesWithPlainBacktrackingOnGarbage) {
  std::mt19937 rng(14220);
  const std::string pattern_bytes = "?$*%[]-\\09a#+- x\xe9";
  const std::string text_bytes = "0129a#+*- x\\[]\xe9";
  for (int round = 0; round < 40000; ++round) {
    std::string s;
    std::string p;
    const int sn = static_cast<int>(rng() % 9);
    const int pn = static_cast<int>(rng() % 9);
    for (int i = 0; i < sn; ++i) s += text_bytes[rng() % text_bytes.size()];
    for (int i = 0; i < pn; ++i) p += pattern_bytes[rng() % pattern_bytes.size()];
    SCOPED_TRACE("\"" + s + "\" ~ \"" + p + "\"");
    ASSERT_EQ(pattern_match(str(s.data(), static_cast<int32_t>(s.size())), str(p.data(), static_cast<int32_t>(p.size()))),
              reference(s, p));
  }
}

}  // namespace
