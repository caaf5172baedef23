#include "foundation/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/mutex.h"
#include "tests/support/python_peer.h"
#include "tests/support/test_util.h"

namespace {

std::string utf8_of(uint32_t c) { return to_std(utf8_encode_char(static_cast<int32_t>(c))); }

TEST(Utf8Valid, Table) {
  struct {
    std::string in;
    bool valid;
  } rows[] = {
      {"", true},
      {std::string("a\0b", 3), true},
      {"\xc0\x80", false},
      {"\xc1\xbf", false},
      {"\xed\xa0\x80", false},
      {"\xed\x9f\xbf", true},
      {"\xf4\x90\x80\x80", false},
      {"\xf4\x8f\xbf\xbf", true},
      {"x\xe2\x82", false},
      {"\xe2\x82\xac", true},
      {"\xe0\x9f\x80", false},
      {"\xf0\x9f\x98\x80", true},
      {"\xf0\x8f\x80\x80", false},
      {"\x80", false},
      {"\xf5\x80\x80\x80", false},
      {"\xc3\xa9\xff", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(python_peer::to_hex(row.in));
    EXPECT_EQ(is_valid_utf8(from_std(row.in)), row.valid);
  }
}

TEST(Utf8Valid, AgreesWithPythonDecoder) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not found";
  std::mt19937 rng(31);
  std::vector<std::string> inputs, expect;
  const unsigned char interesting[] = {0x41, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc2, 0xdf,
                                       0xe0, 0xe1, 0xed, 0xee, 0xef, 0xf0, 0xf3, 0xf4, 0xf5, 0xff};
  for (int i = 0; i < 2000; ++i) {
    std::string s(rng() % 7, '\0');
    for (char& c : s) c = static_cast<char>(interesting[rng() % sizeof interesting]);
    inputs.push_back(s);
  }
  ASSERT_TRUE(python_peer::run(
      "try:\n    data.decode('utf-8'); out = b'1'\nexcept UnicodeDecodeError:\n    out = b'0'", inputs,
      expect));
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(python_peer::to_hex(inputs[i]));
    EXPECT_EQ(is_valid_utf8(from_std(inputs[i])), expect[i] == "1");
  }
}

TEST(Utf8Encode, Table) {
  EXPECT_EQ(utf8_of(0x41), "A");
  EXPECT_EQ(utf8_of(0xE9), "\xc3\xa9");
  EXPECT_EQ(utf8_of(0x20AC), "\xe2\x82\xac");
  EXPECT_EQ(utf8_of(0xD83D), "\xed\xa0\xbd");
  EXPECT_EQ(utf8_of(0x10041), "A");
  EXPECT_EQ(utf8_of(0), std::string("\0", 1));
  EXPECT_EQ(utf8_of(0x7FF), "\xdf\xbf");
  EXPECT_EQ(utf8_of(0xFFFF), "\xef\xbf\xbf");
  EXPECT_EQ(to_std(utf8_encode_char_alt(0x20AC)), "\xe2\x82\xac");
}

TEST(Ucs2, Conversions) {
  EXPECT_EQ(to_std(utf8_to_ucs2le("A\xc3\xa9\xe2\x82\xac")), std::string("A\0\xe9\0\xac\x20", 6));
  EXPECT_EQ(to_std(utf8_to_ucs2le("a\xf0\x9f\x98\x80z")), std::string("a\0z\0", 4));
  // A Latin-1 E9 reads as a three-byte lead and swallows "ab"; the pair is
  // malformed and dropped.
  EXPECT_EQ(to_std(utf8_to_ucs2le("\xe9" "abc")), std::string("c\0", 2));
  EXPECT_EQ(to_std(utf8_to_ucs2le("\x80\xff")), std::string("\x80\0\xff\0", 4));
  EXPECT_EQ(to_std(utf8_to_ucs2le("\xc3")), "");
  EXPECT_EQ(to_std(ucs2be_to_utf8(from_std(std::string("\x00\x41\x20\xac", 4)))), "A\xe2\x82\xac");
  EXPECT_EQ(to_std(ucs2be_to_utf8(from_std(std::string("\x00\x41\x01", 3)))), "A\xc4\x80");
}

TEST(Ucs2, AgreesWithPythonUtf16) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not found";
  std::mt19937 rng(32);
  std::vector<std::string> inputs, expect;
  for (int i = 0; i < 300; ++i) {
    std::string s;
    for (int k = rng() % 12; k > 0; --k) {
      uint32_t c = rng() % 0x10000;
      if (c >= 0xD800 && c < 0xE000) c = 'x';
      s += utf8_of(c);
    }
    inputs.push_back(s);
  }
  ASSERT_TRUE(python_peer::run("out = data.decode('utf-8').encode('utf-16-le')", inputs, expect));
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(python_peer::to_hex(inputs[i]));
    str ucs2 = utf8_to_ucs2le(from_std(inputs[i]));
    EXPECT_EQ(to_std(ucs2), expect[i]);
    // Back through the big-endian reader after swapping each pair.
    std::string be = to_std(ucs2);
    for (size_t k = 0; k + 1 < be.size(); k += 2) std::swap(be[k], be[k + 1]);
    EXPECT_EQ(to_std(ucs2be_to_utf8(from_std(be))), inputs[i]);
  }
}

TEST(HtmlEntities, Table) {
  EXPECT_EQ(to_std(utf8_to_html_entities("a\xc3\xa9z")), "a&#233;z");
  EXPECT_EQ(to_std(utf8_to_html_entities("\xe2\x82\xac")), "&#8364;");
  EXPECT_EQ(to_std(utf8_to_html_entities("\xf0\x9f\x98\x80")), "&#128512;");
  EXPECT_EQ(to_std(utf8_to_html_entities("\xc3" "A")), "");  // bad second byte: both dropped
  EXPECT_EQ(to_std(utf8_to_html_entities("\x80\xfe<")), "\x80\xfe<");
  EXPECT_EQ(to_std(utf8_to_html_entities("\xfd")), "&#1073741824;");  // cut off: zero bits
}

TEST(CaseMapping, Table) {
  struct {
    std::string in;
    std::string upper;
    std::string lower;
  } rows[] = {
      {"stra\xc3\x9f" "e", "STRASE", "stra\xc3\x9f" "e"},
      {"\xc4\xb0", "\xc4\xb0", "i"},
      {"Hello", "HELLO", "hello"},
      {"\xce\xb1\xce\xb2\xce\x93", "\xce\x91\xce\x92\xce\x93", "\xce\xb1\xce\xb2\xce\xb3"},  // Greek
      {"\xd0\x9f\xd1\x80\xd0\xb8", "\xd0\x9f\xd0\xa0\xd0\x98", "\xd0\xbf\xd1\x80\xd0\xb8"},  // Cyrillic
      {"\xe4\xb8\xad\xe6\x96\x87", "\xe4\xb8\xad\xe6\x96\x87", "\xe4\xb8\xad\xe6\x96\x87"},  // CJK
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},                          // emoji
      {"a\xf0", std::string("A\xf0\0\0\0", 5), std::string("a\xf0\0\0\0", 5)},
      {"a\xc3", "A", "a"},
      {"\xb5\xfe\xff\x80", "\x9c\xde\x78\x80", "\xb5\xfe\xff\x80"},  // stray bytes
      {"\xc1\x81", "A", "a"},                                        // overlong A
      {"\xc3\xbf", "\xc5\xb8", "\xc3\xbf"},                          // y diaeresis to U+0178
      {"\xc9\x90", "\xe2\xb1\xaf", "\xc9\x90"},                      // U+0250 grows to three bytes
      {"\xc6\x9b\xc9\xa4", "\xc6\x9b\xc9\xa4", "\xc6\x9b\xc9\xa4"},  // left unmapped
      {"\xd6\x87", "\xd4\xb5", "\xd6\x87"},                          // U+0587, the last pair
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(python_peer::to_hex(row.in));
    EXPECT_EQ(to_std(utf8_to_upper(from_std(row.in))), row.upper);
    EXPECT_EQ(to_std(utf8_to_lower(from_std(row.in))), row.lower);
    EXPECT_EQ(to_std(from_std(row.in).to_upper()), row.upper);
    EXPECT_EQ(to_std(from_std(row.in).to_lower()), row.lower);
  }
}

TEST(CaseMapping, TablesHaveTheirSizes) {
  EXPECT_EQ(upper_case_table().size, 1416u);
  EXPECT_EQ(lower_case_table().size, 1367u);
  str out("x");
  upper_map_append(out, upper_case_table(), 0xE9);
  lower_map_append(out, lower_case_table(), 0x130);
  upper_map_append(out, upper_case_table(), 0x4E2D);  // beyond the table
  EXPECT_EQ(to_std(out), "x\xc3\x89i\xe4\xb8\xad");
}

// Every code point of the Basic Multilingual Plane against python's first
// code point of the full mapping. The tables stop at U+0587 (upper) and
// U+0556 (lower), and U+019B and U+0264 stay unmapped.
TEST(CaseMapping, AgreesWithPythonOverTheBmp) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not found";
  std::vector<std::string> inputs, expect;
  for (uint32_t c = 0; c < 0x10000; c += 0x400) {
    std::string chunk;
    for (uint32_t k = c; k < c + 0x400; ++k)
      if (k < 0xD800 || k >= 0xE000) chunk += utf8_of(k);
    inputs.push_back(chunk);
  }
  ASSERT_TRUE(python_peer::run(
      "def first(ch, m, limit):\n"
      "    if ord(ch) > limit or ord(ch) in (0x19B, 0x264): return ch\n"
      "    return m[0]\n"
      "t = data.decode('utf-8')\n"
      "u = ''.join(first(ch, ch.upper(), 0x587) for ch in t)\n"
      "l = ''.join(first(ch, ch.lower(), 0x556) for ch in t)\n"
      "out = u.encode('utf-8', 'surrogatepass') + b'\\xff' + l.encode('utf-8', 'surrogatepass')",
      inputs, expect));
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    str text = from_std(inputs[i]);
    EXPECT_EQ(to_std(utf8_to_upper(text)) + "\xff" + to_std(utf8_to_lower(text)), expect[i]);
  }
}

TEST(CaseMapping, FirstUseFromManyThreads) {
  single_threaded = false;
  std::vector<std::thread> threads;
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &ok] {
      ok[t] = to_std(str("\xc3\x89T\xc3\x89").to_lower()) == "\xc3\xa9t\xc3\xa9" &&
              to_std(str("\xd1\x8f").to_upper()) == "\xd0\xaf";
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_TRUE(ok[t]) << t;
}

}  // namespace
