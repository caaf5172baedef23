#include "foundation/encoding.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "tests/support/python_peer.h"
#include "tests/support/test_util.h"

namespace {

std::vector<std::string> random_bytes(unsigned seed, int count, int max_length) {
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    std::string s(rng() % (max_length + 1), '\0');
    for (char& c : s) c = static_cast<char>(rng() & 255);
    out.push_back(s);
  }
  return out;
}

TEST(Hex, Table) {
  EXPECT_EQ(to_std(hex_encode(from_std(std::string("\x00\xab", 2)), false)), "00ab");
  EXPECT_EQ(to_std(hex_encode(from_std(std::string("\x00\xab", 2)), true)), "00AB");
  EXPECT_EQ(to_std(hex_encode(str(), true)), "");
  struct {
    const char* in;
    std::string expect;
  } rows[] = {
      {"0a0B", "\x0a\x0b"}, {"0g", ""},   {"abc", "\xab"},  {"414a", "AJ"}, {"414A", "AJ"},
      {"41x2", ""},         {"414", "A"}, {"", ""},         {"4", ""},     {"41 2", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(to_std(hex_decode(str(row.in))), row.expect);
  }
}

TEST(Hex, AgreesWithPython) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not found";
  std::vector<std::string> inputs = random_bytes(21, 100, 40), expect;
  ASSERT_TRUE(python_peer::run("out = data.hex().encode()", inputs, expect));
  for (size_t i = 0; i < inputs.size(); ++i) {
    str hex = hex_encode(from_std(inputs[i]), false);
    EXPECT_EQ(to_std(hex), expect[i]);
    EXPECT_EQ(to_std(hex_decode(hex)), inputs[i]);
    EXPECT_EQ(to_std(hex_decode(hex_encode(from_std(inputs[i]), true))), inputs[i]);
  }
}

TEST(Hex, TimeHexIsTheClock) {
  time_t before = time(nullptr);
  str t = time_hex();
  ASSERT_EQ(t.length(), 8);
  uint32_t v = bytes_to_uint_be(hex_decode(t));
  EXPECT_GE(v, static_cast<uint32_t>(before));
  EXPECT_LE(v, static_cast<uint32_t>(before) + 2);
  EXPECT_EQ(to_std(t), to_std(hex_encode(hex_decode(t), false)));  // lower case
}

TEST(BigEndian, Numbers) {
  EXPECT_EQ(bytes_to_uint_be(from_std("\x01\x02\x03\x04\x05")), 0x02030405u);
  EXPECT_EQ(bytes_to_uint_be(from_std("\xff")), 255u);
  EXPECT_EQ(bytes_to_uint_be(str()), 0u);
  EXPECT_EQ(to_std(uint_to_bytes_be(258, 2)), "\x01\x02");
  EXPECT_EQ(to_std(uint_to_bytes_be(0x01020304, 4)), "\x01\x02\x03\x04");
  EXPECT_EQ(to_std(uint_to_bytes_be(0x01020304, 0)), "");
  EXPECT_EQ(to_std(uint_to_bytes_be(0x01020304, -3)), "");
  EXPECT_EQ(to_std(uint_to_bytes_be(0x01020304, 5)), "\x04\x01\x02\x03\x04");  // shift modulo 32
}

TEST(Base64, Table) {
  struct {
    std::string in;
    int groups;
    std::string expect;
  } rows[] = {
      {"f", 18, "Zg=="},     {"fo", 18, "Zm8="}, {"foo", 18, "Zm9v"},
      {"", 18, ""},          {"foob", 1, "Zm9v\r\nYg=="},
      {std::string(54, 'a'), 18, std::string(72, 'x')},  // checked by length below
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.in);
    std::string got = to_std(base64_encode(from_std(row.in), row.groups));
    if (row.in.size() == 54)
      EXPECT_EQ(got.size(), 72u);
    else
      EXPECT_EQ(got, row.expect);
  }
  std::string sixty = to_std(base64_encode(from_std(std::string(60, 'z')), 18));
  ASSERT_EQ(sixty.size(), 72u + 2 + 8);
  EXPECT_EQ(sixty.substr(72, 2), "\r\n");
  EXPECT_EQ(sixty.find('\r'), 72u);
}

TEST(Base64, DecodeTable) {
  struct {
    std::string in;
    std::string expect;
  } rows[] = {
      {"Zm9v", "foo"},     {"Zm\r\n9v", "foo"}, {"Zm8=AAAA", "fo"}, {"Zg", "f"},
      {"", ""},            {"=Zm9v", ""},       {"Z", ""},          {"Z-_m\xff" "9v", "foo"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(to_std(base64_decode(from_std(row.in))), row.expect);
  }
  EXPECT_EQ(to_std(base64url_decode("-_-_")), "\xfb\xff\xbf");
  EXPECT_EQ(to_std(base64url_decode("-_=-_")), "\xfb\xff\xbf");  // "=" skipped
  EXPECT_EQ(to_std(base64url_decode("+/+/")), "");
}

TEST(Base64, AgreesWithPython) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not found";
  std::vector<std::string> inputs = random_bytes(22, 150, 200), plain, wrapped;
  ASSERT_TRUE(python_peer::run("out = base64.b64encode(data)", inputs, plain));
  ASSERT_TRUE(python_peer::run(
      "e = base64.b64encode(data)\n"
      "out = b'\\r\\n'.join(e[i:i + 64] for i in range(0, len(e), 64))",
      inputs, wrapped));
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(to_std(base64_encode(from_std(inputs[i]), 1 << 30)), plain[i]);
    str pem = base64_encode(from_std(inputs[i]), 16);
    EXPECT_EQ(to_std(pem), wrapped[i]);
    EXPECT_EQ(to_std(base64_decode(pem)), inputs[i]);
    // The URL-safe form of the same bytes decodes alike.
    std::string url = plain[i];
    for (char& c : url) c = c == '+' ? '-' : c == '/' ? '_' : c;
    EXPECT_EQ(to_std(base64url_decode(from_std(url))), inputs[i]);
  }
}

TEST(SplitStr, Table) {
  struct {
    std::string in;
    std::vector<std::string> pieces;
  } rows[] = {
      {"a,,b", {"a", "", "b"}}, {",a,", {"", "a", ""}}, {"", {""}}, {"abc", {"abc"}}, {",", {"", ""}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.in);
    std::vector<str> got = split_str(from_std(row.in), ',');
    ASSERT_EQ(got.size(), row.pieces.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(to_std(got[i]), row.pieces[i]);
  }
}

TEST(NumericFields, Helpers) {
  EXPECT_TRUE(has_four_numeric_fields("1.2.3.4"));
  EXPECT_TRUE(has_four_numeric_fields("1.2.3.4.x"));
  EXPECT_TRUE(has_four_numeric_fields("999.2.3.4"));
  EXPECT_FALSE(has_four_numeric_fields("1.2.3"));
  EXPECT_FALSE(has_four_numeric_fields("1.2.a.4"));
  EXPECT_FALSE(has_four_numeric_fields(""));
  EXPECT_EQ(to_std(dotted_quad_text(10, 0, -1, 255)), "10.0.-1.255");
  EXPECT_EQ(to_std(strip_trailing_slash("a/b/")), "a/b");
  EXPECT_EQ(to_std(strip_trailing_slash("a\\")), "a");
  EXPECT_EQ(to_std(strip_trailing_slash("a//")), "a/");
  EXPECT_EQ(to_std(strip_trailing_slash("")), "");
  EXPECT_EQ(to_std(strip_trailing_slash("ab")), "ab");
}

TEST(MessageFraming, HeaderBlock) {
  struct {
    std::string in;
    int32_t end;
    std::string headers;
    std::string body;
  } rows[] = {
      {"A: 1\r\n\r\nxyz", 8, "A: 1\r\n\r\n", "xyz"},
      {"A: 1\n\nxyz", 6, "A: 1\n\n", "xyz"},
      {"A: 1\r\rxyz", 6, "A: 1\r\r", "xyz"},
      {"A: 1\r\n\nxyz", 7, "A: 1\r\n\n", "xyz"},
      {"\r\n\r\nA: 1", 0, "", ""},
      {std::string(" \t\r\n\0A: 1\r\n\r\n", 13), 13, "A: 1\r\n\r\n", ""},
      {"A: 1\r\n", 0, "", ""},
      {"", 0, "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(python_peer::to_hex(row.in));
    str text = from_std(row.in);
    EXPECT_EQ(header_block_end(text), row.end);
    EXPECT_EQ(to_std(message_headers(text)), row.headers);
    EXPECT_EQ(to_std(message_body(text)), row.body);
  }
  EXPECT_EQ(leading_blank_length(from_std(std::string(" \t\r\n\0x", 6))), 5);
  EXPECT_EQ(leading_blank_length("  "), 2);
}

TEST(MessageFraming, CompleteMessage) {
  struct {
    const char* what;
    std::string in;
    std::string message;
    bool error;
  } rows[] = {
      {"body incomplete", "INVITE x\r\nContent-Length: 3\r\n\r\nab", "", false},
      {"body complete", "INVITE x\r\nContent-Length: 3\r\n\r\nabcde", "INVITE x\r\nContent-Length: 3\r\n\r\nabc",
       false},
      {"compact form", "X\r\nl: 3\r\n\r\nabcde", "X\r\nl: 3\r\n\r\nabc", false},
      {"name case", "X\r\ncontent-length:3\r\n\r\nabc", "X\r\ncontent-length:3\r\n\r\nabc", false},
      {"no length header", "X\r\nA: b\r\n\r\nbody", "X\r\nA: b\r\n\r\n", false},
      {"empty length", "X\r\nContent-Length:\r\n\r\nbody", "X\r\nContent-Length:\r\n\r\n", false},
      {"leading blanks dropped", "\r\n\r\nX\r\nl: 0\r\n\r\nnext", "X\r\nl: 0\r\n\r\n", false},
      {"leading zeros", "X\r\nl: 007\r\n\r\n1234567", "X\r\nl: 007\r\n\r\n1234567", false},
      {"header block incomplete", "X\r\nl: 3\r\n", "", false},
      {"largest length", "X\r\nl: 2147483647\r\n\r\nab", "", false},
      {"negative", "X\r\nContent-Length: -5\r\n\r\nabcdef", "", true},
      {"plus sign", "X\r\nContent-Length: +5\r\n\r\nabcdef", "", true},
      {"trailing text", "X\r\nContent-Length: 5abc\r\n\r\nabcdef", "", true},
      {"inner blank", "X\r\nContent-Length: 1 2\r\n\r\nabcdef", "", true},
      {"overflow", "X\r\nContent-Length: 2147483648\r\n\r\nab", "", true},
      {"wraps to small", "X\r\nContent-Length: 4294967297\r\n\r\nab", "", true},
      {"hex", "X\r\nl: 0x10\r\n\r\nab", "", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    bool error = !row.error;
    EXPECT_EQ(to_std(complete_message(from_std(row.in), error)), row.message);
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(to_std(complete_message(from_std(row.in))), row.message);
  }
}

TEST(MessageFraming, CompleteMessageExpect) {
  str expect("unchanged");
  bool error = true;
  EXPECT_EQ(to_std(complete_message_expect("POST / HTTP/1.1\r\nExpect: 100-continue\r\n", expect, error)), "");
  EXPECT_EQ(to_std(expect), "unchanged");
  EXPECT_FALSE(error);

  std::string head = "POST / HTTP/1.1\r\nexpect:  100-continue \r\nContent-Length: 4\r\n\r\n";
  EXPECT_EQ(to_std(complete_message_expect(from_std(head + "ab"), expect)), "");
  EXPECT_EQ(to_std(expect), "100-continue");
  EXPECT_EQ(to_std(complete_message_expect(from_std(head + "abcd"), expect)), head + "abcd");

  EXPECT_EQ(to_std(complete_message_expect("GET / HTTP/1.1\r\n\r\n", expect)), "GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(to_std(expect), "");

  EXPECT_EQ(to_std(complete_message_expect("GET /\r\nExpect: x\r\nl: -1\r\n\r\n", expect, error)), "");
  EXPECT_TRUE(error);
}

TEST(MessageFraming, BackToBackMessagesOnAStream) {
  std::string first = "A\r\nl: 2\r\n\r\nxy";
  std::string second = "B\r\nContent-Length: 0\r\n\r\n";
  str buffer = from_std("\r\n" + first + second + "C\r\n");
  std::vector<std::string> got;
  for (;;) {
    str m = complete_message(buffer);
    if (m.empty()) break;
    got.push_back(to_std(m));
    buffer = buffer.substr_from(leading_blank_length(buffer) + m.length());
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], first);
  EXPECT_EQ(got[1], second);
  EXPECT_EQ(to_std(buffer), "C\r\n");
}

TEST(MessageFraming, GarbageGivesAPrefixOrNothing) {
  std::mt19937 rng(23);
  const char* pieces[] = {"\r\n", "\r", "\n", "Content-Length:", "l:", " ", "-", "9", "0", "x", ":", "\t"};
  for (int i = 0; i < 5000; ++i) {
    std::string s;
    int n = static_cast<int>(rng() % 20);
    for (int k = 0; k < n; ++k) {
      if (rng() % 4 == 0)
        s.push_back(static_cast<char>(rng() & 255));
      else
        s += pieces[rng() % 12];
    }
    str buffer = from_std(s);
    bool error = false;
    str m = complete_message(buffer, error);
    std::string rest = s.substr(static_cast<size_t>(leading_blank_length(buffer)));
    SCOPED_TRACE(python_peer::to_hex(s));
    EXPECT_EQ(rest.compare(0, static_cast<size_t>(m.length()), to_std(m)), 0);
    if (!m.empty()) {
      EXPECT_GE(m.length(), header_block_end(from_std(rest)));
    }
    if (error) {
      EXPECT_TRUE(m.empty());
    }
  }
}

}  // namespace
