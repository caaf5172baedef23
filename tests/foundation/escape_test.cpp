#include "foundation/escape.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/url_encode.h"
#include "tests/support/python_peer.h"
#include "tests/support/test_util.h"

namespace {

struct escape_row {
  std::string in;
  std::string expect;
};

TEST(XmlEscape, Table) {
  escape_row rows[] = {
      {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;"},
      {"plain text", "plain text"},
      {"", ""},
      {"&amp;", "&amp;amp;"},
      {std::string("\0<\xff", 3), std::string("\0&lt;\xff", 6)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(to_std(xml_escape(from_std(row.in))), row.expect);
  }
}

TEST(JsonEscape, Table) {
  escape_row rows[] = {
      {"\xc3\xa9", "\xc3\xa9"},
      {"\t\x01", "\\t\\u0001"},
      {"a\x7f", "a\x7f"},                        // DEL is kept in UTF-8 text
      {"\x0b", "\\u000b"},                        // JSON has no \v
      {"\b\f\n\r\"\\/", "\\b\\f\\n\\r\\\"\\\\/"},
      {"\xe9", "\\u00e9"},
      // Only the bad byte is escaped; the good pair stays UTF-8.
      {"\xe9 \xc3\xa9", "\\u00e9 \xc3\xa9"},
      {"\xe2\x82", "\\u00e2\\u0082"},                 // cut off at the end
      {"\xed\xa0\x80", "\\u00ed\\u00a0\\u0080"},      // surrogate
      {"\xc0\x80", "\\u00c0\\u0080"},                 // overlong NUL
      {"\xf4\x90\x80\x80", "\\u00f4\\u0090\\u0080\\u0080"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {std::string("\0", 1), "\\u0000"},
      {"", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(python_peer::to_hex(row.in));
    EXPECT_EQ(to_std(json_escape(from_std(row.in))), row.expect);
  }
}

TEST(JsonEscape, Latin1Table) {
  escape_row rows[] = {
      {"\xe9", "\\u00e9"},
      {"\x7f", "\\u007f"},
      {"\x0b", "\\u000b"},
      {"\xc3\xa9", "\\u00c3\\u00a9"},
      {"a\"\\\t", "a\\\"\\\\\\t"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(python_peer::to_hex(row.in));
    EXPECT_EQ(to_std(json_escape_latin1(from_std(row.in))), row.expect);
  }
}

// Random texts: some valid UTF-8 made from code points, some raw bytes.
std::vector<std::string> random_texts(unsigned seed, bool raw) {
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  for (int i = 0; i < 300; ++i) {
    std::string s;
    int n = static_cast<int>(rng() % 24);
    for (int k = 0; k < n; ++k) {
      if (raw) {
        s.push_back(static_cast<char>(rng() & 255));
        continue;
      }
      uint32_t ranges[] = {0x20, 0x80, 0x800, 0x10000, 0x110000};
      int r = static_cast<int>(rng() % 4);
      uint32_t c = ranges[r] + rng() % (ranges[r + 1] - ranges[r]);
      if (r == 0 && rng() % 3 == 0) c = rng() % 0x80;  // controls too
      if (c >= 0xD800 && c < 0xE000) c = 0xE000;
      if (c < 0x80) {
        s.push_back(static_cast<char>(c));
      } else if (c < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (c >> 6)));
        s.push_back(static_cast<char>(0x80 | (c & 63)));
      } else if (c < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (c >> 12)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 63)));
        s.push_back(static_cast<char>(0x80 | (c & 63)));
      } else {
        s.push_back(static_cast<char>(0xF0 | (c >> 18)));
        s.push_back(static_cast<char>(0x80 | ((c >> 12) & 63)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 63)));
        s.push_back(static_cast<char>(0x80 | (c & 63)));
      }
    }
    out.push_back(s);
  }
  return out;
}

// json.dumps of each decoded character; a byte that is no UTF-8 (surrogate
// escaped by the decoder) as \u00XX of itself.
const char* json_peer =
    "text = data.decode('utf-8', 'surrogateescape')\n"
    "parts = []\n"
    "for ch in text:\n"
    "    if 0xDC80 <= ord(ch) <= 0xDCFF: parts.append('\\\\u00%02x' % (ord(ch) - 0xDC00))\n"
    "    else: parts.append(json.dumps(ch, ensure_ascii=False)[1:-1])\n"
    "out = ''.join(parts).encode('utf-8')";

TEST(JsonEscape, AgreesWithPythonJson) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not found";
  for (bool raw : {false, true}) {
    std::vector<std::string> inputs = random_texts(raw ? 11 : 12, raw), expect;
    ASSERT_TRUE(python_peer::run(json_peer, inputs, expect));
    for (size_t i = 0; i < inputs.size(); ++i) {
      SCOPED_TRACE(python_peer::to_hex(inputs[i]));
      EXPECT_EQ(to_std(json_escape(from_std(inputs[i]))), expect[i]);
    }
  }
}

TEST(JsonEscape, Latin1AgreesWithPythonJson) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not found";
  std::vector<std::string> inputs = random_texts(13, true), expect;
  ASSERT_TRUE(python_peer::run("out = json.dumps(data.decode('latin-1'))[1:-1].encode()", inputs, expect));
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(python_peer::to_hex(inputs[i]));
    EXPECT_EQ(to_std(json_escape_latin1(from_std(inputs[i]))), expect[i]);
  }
}

TEST(UrlEncode, Table) {
  escape_row rows[] = {
      {"a b/c", "a%20b%2fc"},
      {"", ""},
      {"AZaz09_.-", "AZaz09_.-"},
      {"+%~", "%2b%25%7e"},
      {"\xff\x80", "%ff%80"},
      {std::string("\0", 1), "%00"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(to_std(url_encode(from_std(row.in))), row.expect);
  }
}

TEST(UrlEncode, AgreesWithUrllibQuote) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not found";
  std::vector<std::string> inputs = random_texts(14, true), quoted, unquoted;
  for (auto& more : random_texts(15, false)) inputs.push_back(more);
  // Our hex digits are lower case and "~" is encoded.
  ASSERT_TRUE(python_peer::run(
      "q = urllib.parse.quote(data, safe='')\n"
      "q = re.sub('%[0-9A-F]{2}', lambda m: m.group(0).lower(), q).replace('~', '%7e')\n"
      "out = q.encode()",
      inputs, quoted));
  std::vector<std::string> ours;
  for (const auto& in : inputs) ours.push_back(to_std(url_encode(from_std(in))));
  ASSERT_TRUE(python_peer::run("out = urllib.parse.unquote_to_bytes(data)", ours, unquoted));
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(python_peer::to_hex(inputs[i]));
    EXPECT_EQ(ours[i], quoted[i]);
    EXPECT_EQ(unquoted[i], inputs[i]);
  }
}

}  // namespace
