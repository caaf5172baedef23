// Lines and header fields of a str: the line state machine with all four
// line ends and folding, popping lines, and reading and setting header values.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "foundation/str.h"
#include "tests/support/test_util.h"

namespace {

// A text placed a few bytes into its buffer, so buffer-relative indices
// differ from text-relative ones.
struct offset_text {
  str whole;
  str text;
  explicit offset_text(const std::string& s)
      : whole(from_std("####" + s)), text(whole.substr_from(4)) {}
};

}  // namespace

TEST(StrLines, SkipLines) {
  struct row {
    std::string text;
    int32_t count;
    bool folding;
    int32_t want;  // relative to the text; -1 for the end
  } rows[] = {
      {"a\r\nb", 1, false, 3},
      {"a\r\n", 1, false, -1},
      {"a\r\rb", 1, false, 2},
      {"a\r\rb", 2, false, 3},
      {"a\n\rb", 1, false, 3},
      {"a\n\nb", 2, false, 3},
      {"a\n\r\n\rb", 2, false, 5},
      {"a\r\n\r\nb", 2, false, 5},
      {"abc", 1, false, -1},
      {"abc", 0, false, 0},
      {"abc", -3, false, 0},
      {"", 1, false, -1},
      {"A: 1\r\n 2\r\nB: 3", 1, true, 10},
      {"A: 1\r\n 2\r\nB: 3", 1, false, 6},
      {"A: 1\r\n 2\r\nB: 3", 2, false, 10},
      {"A: 1\r\n\t2\r\nB: 3", 2, true, -1},
      {"A: 1\n\t2", 1, true, 5},  // folding only after CR LF
      {"A: 1\r\t2", 1, true, 5},
      {"A: 1\n\r 2", 1, true, 6},
      {"a\r\n\r\n", 1, true, 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(r.text) << " count " << r.count
                                      << " folding " << r.folding);
    offset_text t(r.text);
    const int32_t want = r.want < 0 ? t.text.end : t.text.start + r.want;
    EXPECT_EQ(t.text.skip_lines(r.count, r.folding), want);
  }
  str none;
  EXPECT_EQ(none.skip_lines(1, false), 0);
}

TEST(StrLines, FoldedHeaderCountsAsOneLine) {
  str folded("A: 1\r\n 2\r\nB: 3");
  int lines_on = 0, lines_off = 0;
  for (int32_t i = folded.start; i < folded.end; lines_on++) i = str(folded.substr_from(i)).skip_lines(1, true);
  for (int32_t i = folded.start; i < folded.end; lines_off++) i = str(folded.substr_from(i)).skip_lines(1, false);
  EXPECT_EQ(lines_on, 2);
  EXPECT_EQ(lines_off, 3);
}

TEST(StrLines, LineEndAndLine) {
  offset_text t("one\r\ntwo\n\nfour\r");
  EXPECT_EQ(t.text.line_end(0, false), t.text.start + 3);
  EXPECT_EQ(t.text.line_end(1, false), t.text.start + 8);
  EXPECT_EQ(t.text.line_end(3, false), t.text.start + 14);
  struct row {
    int32_t n;
    const char* want;
  } rows[] = {{0, "one"}, {1, "two"}, {2, ""}, {3, "four"}, {4, ""}, {-1, ""}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.n);
    EXPECT_EQ(to_std(t.text.line(r.n)), r.want);
  }
  EXPECT_EQ(t.text.line(4).buffer, nullptr);
  EXPECT_EQ(str("last").line(0).buffer != nullptr, true);
  EXPECT_EQ(to_std(str("last").line(0)), "last");
}

TEST(StrLines, PopLine) {
  struct row {
    std::string text;
    const char* first;
    const char* rest;
  } rows[] = {
      {"one\r\ntwo", "one", "two"},  {"one\r\n", "one", ""},     {"\r\n", "", ""},
      {"", "", ""},                  {"one", "one", ""},          {"a\n\rb\r\n", "a", "b\r\n"},
      {"\nx", "", "x"},              {"one\r\r\n", "one", "\r\n"},  {"x\r\n\r\n", "x", "\r\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.text));
    str s = from_std(r.text);
    str first = s.pop_line();
    EXPECT_EQ(to_std(first), r.first);
    EXPECT_EQ(to_std(s), r.rest);
  }
  str s("one\r\n");
  s.pop_line();
  EXPECT_EQ(s.buffer, nullptr);
  // Popping every line of a block.
  str block("a\r\nbb\nccc\r\rdddd");
  std::string got;
  while (!block.empty()) got += to_std(block.pop_line()) + "|";
  EXPECT_EQ(got, "a|bb|ccc||dddd|");
}

TEST(StrLines, HeaderValue) {
  const str block(
      "Content-Length: 42\r\n"
      "l: 7\r\n"
      "X-Folded: first\r\n second\r\n"
      "Empty:\r\n"
      "NoSeparator\r\n"
      "Spaced : yes \r\n");
  struct row {
    const char* name;
    const char* alt;
    const char* value;
    const char* line;
  } rows[] = {
      {"content-length", "", "42", "Content-Length: 42"},
      {"CONTENT-LENGTH", "", "42", "Content-Length: 42"},
      {"Content-Type", "c", "", ""},
      {"Content-Length", "l", "42", "Content-Length: 42"},
      {"Xyz", "L", "7", "l: 7"},
      {"x-folded", "", "first\r\n second", "X-Folded: first\r\n second"},
      {"empty", "", "", "Empty:"},
      {"NoSeparator", "", "", "NoSeparator"},
      {"spaced", "", "yes", "Spaced : yes "},
      {"second", "", "", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(to_std(block.header_value(str(r.name), str(r.alt), ':', white_space)), r.value);
    EXPECT_EQ(to_std(block.header_line(str(r.name), str(r.alt), ':', white_space)), r.line);
    if (*r.alt == 0) {
      EXPECT_EQ(to_std(block.header_value(str(r.name), ':', white_space)), r.value);
      EXPECT_EQ(to_std(block.header_line(str(r.name), ':', white_space)), r.line);
    }
  }
  // The value shares the block's buffer.
  str v = block.header_value(str("content-length"), ':', white_space);
  EXPECT_EQ(v.buffer, block.buffer);
  // The search goes on past an empty line; the first match wins.
  str two("A: 1\r\n\r\nB: 2\r\nA: 3\r\n");
  EXPECT_EQ(to_std(two.header_value(str("b"), ':', white_space)), "2");
  EXPECT_EQ(to_std(two.header_value(str("a"), ':', white_space)), "1");
  EXPECT_TRUE(empty_str.header_value(str("a"), ':', white_space).empty());
  // LF-only and LF CR line ends.
  str unix_block("A: 1\nB: 2\n\rC: 3");
  EXPECT_EQ(to_std(unix_block.header_value(str("b"), ':', white_space)), "2");
  EXPECT_EQ(to_std(unix_block.header_value(str("c"), ':', white_space)), "3");
}

TEST(StrLines, SetHeaderValue) {
  struct row {
    std::string block;
    const char* name;
    const char* alt;
    const char* value;
    std::string want;
  } rows[] = {
      {"A: 1\r\nB: 2\r\n\r\nbody", "C", "", "3", "A: 1\r\nB: 2\r\nC: 3\r\n\r\nbody"},
      {"A: 1\r\nB: 2\r\n", "C", "", "3", "A: 1\r\nB: 2\r\nC: 3\r\n"},
      {"A: 1\r\nB: 2", "C", "", "3", "A: 1\r\nB: 2\r\nC: 3\r\n"},
      {"", "C", "", "3", "C: 3\r\n"},
      {"A: 1\r\ncontent-TYPE: x\r\nB: 2\r\n", "Content-Type", "", "y",
       "A: 1\r\ncontent-TYPE: y\r\nB: 2\r\n"},
      {"A: 1\r\nc: x\r\n", "Content-Type", "c", "y", "A: 1\r\nc: y\r\n"},
      {"A: 1\r\n more\r\nB: 2\r\n", "a", "", "9", "A: 9\r\nB: 2\r\n"},
      {"A : 1\r\n", "A", "", "2", "A : 1\r\nA: 2\r\n"},
      {"A: 1\r\nA: 2\r\n", "A", "", "3", "A: 3\r\nA: 2\r\n"},
      {"A: 1\nB: 2\n", "B", "", "5", "A: 1\nB: 5\r\n"},
      {"A: 1", "A", "", "2", "A: 2\r\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.block) + " " + r.name);
    str block = from_std(r.block);
    str got = block.set_header_value(str(r.name), str(r.alt), str(r.value), ':', blank);
    EXPECT_EQ(to_std(got), r.want);
    EXPECT_EQ(to_std(block), r.block);  // the source is unchanged
    if (*r.alt == 0) {
      EXPECT_EQ(to_std(block.set_header_value(str(r.name), str(r.value), ':', blank)), r.want);
    }
  }
  str e("X=1\r\n");
  EXPECT_EQ(to_std(e.set_header_value(str("x"), str("2"), '=', empty_str)), "X=2\r\n");
}

// Arbitrary bytes: every index stays inside the text, every result is a
// part of it, and nothing loops or crashes.
TEST(StrLines, GarbageInput) {
  std::mt19937 rng(7);
  const char alphabet[] = "\r\n \t:aB";
  for (int round = 0; round < 3000; round++) {
    std::string text;
    const int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; i++)
      text.push_back(round % 2 ? alphabet[rng() % 7] : static_cast<char>(rng() & 0xff));
    offset_text t(text);
    const str& s = t.text;
    for (int32_t c = -1; c < 5; c++) {
      for (bool folding : {false, true}) {
        int32_t i = s.skip_lines(c, folding);
        ASSERT_GE(i, s.start);
        ASSERT_LE(i, s.end);
        int32_t e = s.line_end(c, folding);
        ASSERT_GE(e, s.start);
        ASSERT_LE(e, s.end);
      }
      str line = s.line(c);
      ASSERT_LE(line.length(), s.length());
      ASSERT_EQ(line.find_char('\r'), -1);
      ASSERT_EQ(line.find_char('\n'), -1);
    }
    str popped = s;
    int guard = 0;
    while (!popped.empty() && guard++ < 100) popped.pop_line();
    ASSERT_TRUE(popped.empty());
    str v = s.header_value(str("ab"), str("a"), ':', white_space);
    ASSERT_LE(v.length(), s.length());
    str set = s.set_header_value(str("ab"), str("Value"), ':', blank);
    ASSERT_GE(set.find(str(": Value\r\n")), 0) << ::testing::PrintToString(text);
    ASSERT_LE(set.length(), s.length() + 2 + 2 + 2 + 5 + 2);
  }
}
