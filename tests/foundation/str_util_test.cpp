#include "foundation/str_util.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_peer.h"
#include "tests/support/scripted_random.h"
#include "tests/support/test_util.h"

namespace {

std::vector<str> strs(const std::vector<std::string>& v) {
  std::vector<str> out;
  for (const std::string& s : v) out.push_back(from_std(s));
  return out;
}

TEST(StrUtilLists, JoinVector) {
  using V = std::vector<std::string>;
  struct {
    V items;
    const char* comma;
    const char* with_text;  // joined with ", "
  } cases[] = {
      {{}, "", ""},
      {{"a"}, "a", "a"},
      {{"a", "", "b"}, "a,,b", "a, , b"},
      {{"", "", "a"}, ",,a", ", , a"},
      {{"x", "y"}, "x,y", "x, y"},
      {{""}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comma);
    EXPECT_EQ(to_std(join_vector(strs(c.items), ',')), c.comma);
    EXPECT_EQ(to_std(join_vector_str(strs(c.items), str(", "))), c.with_text);
  }
  // A single item comes back sharing its buffer.
  std::vector<str> one{str("shared")};
  str joined = join_vector(one, ',');
  EXPECT_EQ(joined.buffer, one[0].buffer);
}

TEST(StrUtilLists, JoinSetAndListSkipLeadingEmptyItems) {
  std::list<str> list{str(), str(), str("a")};
  EXPECT_EQ(to_std(join_list(list, ',')), "a");
  std::list<str> middle{str("a"), str(), str("b")};
  EXPECT_EQ(to_std(join_list(middle, ',')), "a,,b");
  EXPECT_EQ(to_std(join_list_space(middle)), "a  b");
  EXPECT_EQ(to_std(join_list(std::list<str>{}, ',')), "");
  std::set<str> set{str("b"), str(""), str("a"), str("c")};
  EXPECT_EQ(to_std(join_set(set, ';')), "a;b;c");
  EXPECT_EQ(to_std(join_set_space(set)), "a b c");
}

TEST(StrUtilLists, SplitToVectorDropsEmptyPieces) {
  using V = std::vector<std::string>;
  struct {
    const char* text;
    char sep;
    V expect;
  } cases[] = {
      {",a,,b,", ',', {"a", "b"}}, {"", ',', {}},        {",,,", ',', {}},
      {"abc", ',', {"abc"}},       {"a b  c", ' ', {"a", "b", "c"}}, {"a\tb", ' ', {"a\tb"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_std(split_to_vector(str(c.text), c.sep)), c.expect);
  }
  std::set<str> set = split_to_set(str("b a b"), ' ');
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(to_std(*set.begin()), "a");
  EXPECT_EQ(to_std(*set.rbegin()), "b");
}

TEST(StrUtilLists, SplitToVectorStrKeepsEmptyPieces) {
  using V = std::vector<std::string>;
  struct {
    const char* text;
    const char* delim;
    V expect;
  } cases[] = {
      {"a\r\nb\r\n", "\r\n", {"a", "b", ""}},
      {"", "\r\n", {""}},
      {"abc", "", {"a", "b", "c"}},
      {"", "", {}},
      {"aaaa", "aa", {"", "", ""}},
      {"aaa", "aa", {"", "a"}},
      {"x--y----z", "--", {"x", "y", "", "z"}},
      {"no delimiter", "::", {"no delimiter"}},
      {"ab", "abc", {"ab"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_std(split_to_vector_str(str(c.text), str(c.delim))), c.expect);
  }
}

TEST(StrUtilLists, WordMembership) {
  EXPECT_TRUE(word_in_list(str("any"), str()));
  EXPECT_TRUE(word_in_list(str("b"), str("a b c")));
  EXPECT_FALSE(word_in_list(str("x"), str("xy z")));
  EXPECT_FALSE(word_in_list(str(), str("a b")));
  EXPECT_TRUE(list_contains_word(str("a,b,c"), str("c"), ','));
  EXPECT_FALSE(list_contains_word(str("xy z"), str("x"), ' '));
  EXPECT_FALSE(list_contains_word(str("a,,b"), str(), ','));
  EXPECT_FALSE(list_contains_word(str(), str(), ','));
  EXPECT_TRUE(list_contains_word(str(",,a,"), str("a"), ','));
}

TEST(StrUtilHostPort, SplitsHostAndPort) {
  struct {
    const char* text;
    const char* host;
    const char* port;
  } cases[] = {
      {"[2001:db8::1]:5060", "2001:db8::1", "5060"},
      {"[::1]:5080", "::1", "5080"},
      {"[::1]", "::1", ""},
      {"host:5060", "host", "5060"},
      {" host :5060 ", "host", "5060"},
      {"example.com", "example.com", ""},
      {" plain ", " plain ", ""},  // no separator: returned untrimmed
      {"::1", "", ":1"},
      {"", "", ""},
      {"[::1", "[::1", ""},
      {"1.2.3.4:", "1.2.3.4", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_std(hostport_host(str(c.text))), c.host);
    EXPECT_EQ(to_std(hostport_port(str(c.text))), c.port);
  }
}

TEST(StrUtilNumbers, HexToUint) {
  struct {
    const char* text;
    uint32_t expect;
  } cases[] = {
      {"ff", 255},        {"FF", 255},     {"0x1f", 0},         {"", 0},           {"DeadBeef", 0xDEADBEEF},
      {"123456789", 0x23456789},  // wraps: the leading digit falls out
      {"12 ", 0},         {"g", 0},        {"0", 0},            {"00000001", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(hex_to_uint(str(c.text)), c.expect);
  }
}

TEST(StrUtilNumbers, UintToHexText) {
  struct {
    uint32_t value;
    int width;
    const char* expect;
  } cases[] = {
      {0, 0, "0"},       {255, 0, "FF"},          {0xABC, 2, "BC"},   {0xABC, 6, "000ABC"},
      {1, 4, "0001"},    {0xFFFFFFFF, 0, "FFFFFFFF"}, {0, -3, "0"},
      {0xABC, 20, "0000000000000000ABC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expect);
    EXPECT_EQ(to_std(uint_to_hex_text(c.value, c.width)), c.expect);
  }
}

TEST(StrUtilNumbers, Uint64ToBytesBigEndian) {
  EXPECT_EQ(to_std(uint64_to_bytes_be(0x0102030405060708ull, 16)), std::string("\1\2\3\4\5\6\7\10", 8));
  EXPECT_EQ(to_std(uint64_to_bytes_be(0x0102030405060708ull, 4)), std::string("\7\10", 2));
  EXPECT_EQ(to_std(uint64_to_bytes_be(0x0102ull, 20)), std::string("\0\0\0\0\0\0\0\0\1\2", 10));
  EXPECT_TRUE(uint64_to_bytes_be(5, 0).empty());
  EXPECT_TRUE(uint64_to_bytes_be(5, 1).empty());
}

TEST(StrUtilNumbers, MsTextToSeconds) {
  struct {
    const char* text;
    int32_t expect;
  } cases[] = {
      {"", 0},     {"499", 0},  {"500", 1},   {"1499", 1}, {"1500", 2},
      {"-600", 0}, {"-1600", -1}, {"abc", 0}, {"2147483647", -2147483}, {" 2500ms", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ms_text_to_seconds(str(c.text)), c.expect);
  }
}

TEST(StrUtilNumbers, IncrementDecimalText) {
  struct {
    const char* text;
    const char* expect;
  } cases[] = {
      {"0", "1"}, {"199", "200"}, {"9a", "9a"}, {"a9", "a9"}, {"x", "x"},  {"a1", "a2"},
      {"129", "130"}, {"99", "100"}, {"", "1"}, {"0009", "0010"}, {"-9", "-9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    str in(c.text);
    EXPECT_EQ(to_std(increment_decimal_text(in)), c.expect);
    EXPECT_EQ(to_std(in), c.text);  // the argument is left alone
  }
}

TEST(StrUtilRandom, IdentifiersUseTheAlphabetEvenly) {
  str id = random_id(10);
  ASSERT_EQ(id.length(), 10);
  str many = random_id(20000);
  ASSERT_EQ(many.length(), 20000);
  int counts[256] = {};
  for (int32_t i = 0; i < many.length(); ++i) counts[many.at(i)]++;
  const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int c = 0; c < 256; ++c) {
    if (alphabet.find(static_cast<char>(c)) == std::string::npos) {
      EXPECT_EQ(counts[c], 0) << c;
    } else {
      EXPECT_GT(counts[c], 350) << static_cast<char>(c);  // expectation 555
    }
  }
  EXPECT_TRUE(random_id(0).empty());
  EXPECT_TRUE(random_id(-4).empty());
}

// 16-bit draws at or above 65520 (the largest multiple of 36) are thrown
// away, not folded onto the first characters of the alphabet.
TEST(StrUtilRandom, IdentifierDrawsThatWouldBiasAreRejected) {
  scripted_random source(scripted_random::u16_bytes(
      {65535, 65520, 65534, 65527, 65519, 0, 35, 36, 1000, 65483, 12345, 40000}));
  EXPECT_EQ(to_std(random_id(8)), "z0z0szx4");
  EXPECT_EQ(scripted_random::used(), 2u * 12u) << "one pool of 8 draws, then one of 4";
}

TEST(StrUtilRandom, ValuesComeFromTheSystemSourceNotTheCLibrary) {
  // Reseeding the C library's generator must not repeat anything.
  srand(1);
  str a = random_bytes(32);
  str id_a = random_id(16);
  srand(1);
  str b = random_bytes(32);
  str id_b = random_id(16);
  EXPECT_EQ(a.length(), 32);
  EXPECT_NE(a, b);
  EXPECT_NE(id_a, id_b);
  EXPECT_TRUE(random_bytes(0).empty());

  // Every bit of random_bytes and of random_int's 31 bits gets set sometimes.
  uint32_t or_bits = 0, and_bits = 0x7FFFFFFF;
  for (int i = 0; i < 200; ++i) {
    int32_t v = random_int();
    ASSERT_GE(v, 0);
    or_bits |= static_cast<uint32_t>(v);
    and_bits &= static_cast<uint32_t>(v);
  }
  EXPECT_EQ(or_bits, 0x7FFFFFFFu);
  EXPECT_EQ(and_bits, 0u);
}

TEST(StrUtilRandom, RangeStaysInside) {
  uint32_t lowest = UINT32_MAX, highest = 0;
  for (int i = 0; i < 5000; ++i) {
    uint32_t v = random_range(0, 1000000);
    ASSERT_LT(v, 1000000u);
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  EXPECT_LT(lowest, 5000u);
  EXPECT_GT(highest, 995000u);
  for (int i = 0; i < 1000; ++i) {
    uint32_t v = random_range(10, 13);
    ASSERT_GE(v, 10u);
    ASSERT_LT(v, 13u);
    ASSERT_LT(random_range(0, 1073741824), 1073741824u);
  }
}

TEST(StrUtilLayout, WrapLines) {
  log_capture log(9, 1000);
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + " ";
  str wrapped = wrap_lines(from_std(words), 72);
  std::vector<str> lines = split_to_vector_str(wrapped, crlf);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_TRUE(lines.back().empty());  // every line ends with CR LF
  std::string rebuilt;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_LE(lines[i].length(), 72);
    EXPECT_GT(lines[i].length(), 60);
    rebuilt += to_std(lines[i]) + " ";
  }
  EXPECT_EQ(rebuilt.substr(0, rebuilt.size() - 1), words.substr(0, words.size() - 1));

  struct {
    const char* text;
    int width;
    const char* expect;
  } cases[] = {
      {"", 72, ""},
      {"\r\n", 72, "\r\n"},
      {"short", 72, "short\r\n"},
      {"one two three", 8, "one two\r\nthree\r\n"},
      {"one two three", 7, "one two\r\nthree\r\n"},  // the byte at the width is a blank
      {"  - alpha beta gamma", 14, "  - alpha beta\r\n    gamma\r\n"},
      {"  o alpha beta gamma", 14, "  o alpha beta\r\n    gamma\r\n"},
      {"  x alpha beta gamma", 14, "  x alpha beta\r\n  gamma\r\n"},
      {"a\n\nb", 72, "a\r\n\r\nb\r\n"},
      {"      abc def", 4, "      abc\r\n      def\r\n"},  // no room at all
      {"x\tyyyy", 3, "x\tyyyy\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_std(wrap_lines(str(c.text), c.width)), c.expect);
  }

  // An over-long word stays whole on its own line, with one warning.
  std::string word(100, 'w');
  clear_log();
  str out = wrap_lines(from_std("before " + word + " after"), 72);
  EXPECT_EQ(to_std(out), "before\r\n" + word + "\r\nafter\r\n");
  EXPECT_EQ(log.count(), 1u);
  EXPECT_TRUE(log.has("Warning: Line break for " + word + " after was not possible"));
}

TEST(StrUtilLayout, FoldLines) {
  std::string a60(60, 'a'), b20(20, 'b');
  EXPECT_EQ(to_std(fold_lines(from_std(a60 + b20), 60)), a60 + "\r\n  " + b20);
  EXPECT_EQ(to_std(fold_lines(from_std(std::string(59, 'c')), 60)), std::string(59, 'c'));
  EXPECT_EQ(to_std(fold_lines(str(), 60)), "");
  EXPECT_EQ(to_std(fold_lines(str("abcd efgh ijkl"), 10)), "abcd efgh\r\n  ijkl");
  EXPECT_EQ(to_std(fold_lines(str("ab cdefghijkl"), 6)), "ab\r\n  cdef\r\n  ghij\r\n  kl");
  // Every output line but the first starts with two blanks and fits the width.
  std::string text;
  for (int i = 0; i < 50; ++i) text += "DESCRIPTION\\, item " + std::to_string(i) + " ";
  std::vector<str> lines = split_to_vector_str(fold_lines(from_std(text), 60), crlf);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].length(), 60);
    if (i) {
      EXPECT_EQ(to_std(lines[i].left(2)), "  ");
    }
  }
  // Widths the callers never pass still end.
  for (int w : {-5, 0, 1, 2, 3})
    EXPECT_FALSE(fold_lines(from_std(std::string(50, 'z')), w).empty());
}

TEST(StrUtilLayout, HtmlElementContent) {
  struct {
    const char* text;
    const char* name;
    const char* expect;
  } cases[] = {
      {"<HTML><Title lang=en>Queue Page</TITLE></html>", "title", "queue page"},
      {"<html><body>x</body></html>", "html", "<body>x</body>"},
      {"<title>no end", "title", ""},
      {"no start</title>", "title", ""},
      {"</title><title>x", "title", ""},
      {"<title", "title", ""},
      {"", "title", ""},
      {"<title></title>", "title", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_std(html_element_content(str(c.text), str(c.name))), c.expect);
  }
}

TEST(StrUtilNetworks, AddressInNetworks) {
  struct {
    const char* address;
    const char* list;
    bool expect;
  } cases[] = {
      {"192.168.1.77", "192.168.1.0/24 10.0.0.5 localhost", true},
      {"10.0.0.5", "192.168.1.0/24 10.0.0.5 localhost", true},
      {"127.0.0.1", "192.168.1.0/24 10.0.0.5 localhost", true},
      {"10.0.0.6", "192.168.1.0/24 10.0.0.5 localhost", false},
      {"127.0.0.1", "localhost", true},
      {"127.0.0.1", "LocalHost", true},
      {"::1", "localhost", false},
      {"10.1.2.3", "10.0.0.0/8", true},
      {"10.1.2.3", "10.0.0.0/33", false},
      {"10.0.0.0", "10.0.0.0/33", true},  // out of range: exact comparison
      {"11.1.2.3", "10.0.0.0/8", false},
      {"2001:db8::5", "::/0", true},
      {"1.2.3.4", "::/0", false},
      {"1.2.3.4", "0.0.0.0/0", true},
      {"2001:db8::5", "2001:DB8::/32", true},
      {"2001:db9::5", "2001:db8::/32", false},
      {"192.168.1.130", "192.168.1.128/25", true},
      {"192.168.1.127", "192.168.1.128/25", false},
      {"1.2.3.4", "", false},
      {"1.2.3.4", "   ", false},
      {"1.2.3.4", "  1.2.3.4  ", true},
      {"1.2.3.4", "1.2.3.4/", true},  // empty prefix: exact comparison
      {"1.2.3.5", "1.2.3.4/", false},
      {"10.9.9.9", "10.0.0.0/-1", false},
      {"10.9.9.9", "10.0.0.0/4294967304", false},  // 2^32 + 8 must not wrap to 8
      // Prefixes that are not numbers admit nothing (never every address).
      {"10.9.9.9", "10.0.0.0/abc", false},
      {"10.9.9.9", "10.0.0.0/8abc", false},
      {"10.9.9.9", "10.0.0.0/+8", false},
      {"10.9.9.9", "10.0.0.0/abc 10.9.9.9", true},
  };
  log_capture log(9, 1000);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " in " + c.list);
    EXPECT_EQ(address_in_networks(address_of(c.address), str(c.list)), c.expect);
  }
  EXPECT_TRUE(log.has("Network 10.0.0.0/abc has a prefix that is not a number; entry ignored"));
  EXPECT_FALSE(address_in_networks(str(), str("localhost 0.0.0.0/0")));
}

// Membership checked against python's ipaddress module for random networks
// and addresses, close to and far from the network.
TEST(StrUtilNetworks, AgreesWithPythonIpaddress) {
  std::mt19937 rng(7);
  std::string input;
  std::vector<std::pair<str, str>> cases;
  for (int i = 0; i < 3000; ++i) {
    bool v6 = i % 2;
    int bytes = v6 ? 16 : 4;
    unsigned char net[16], adr[16];
    for (int k = 0; k < bytes; ++k) net[k] = adr[k] = static_cast<unsigned char>(rng());
    int prefix = static_cast<int>(rng() % (8 * bytes + 1));
    // Flip one bit somewhere, so the address lies on either side of the prefix.
    int bit = static_cast<int>(rng() % (8 * bytes));
    if (rng() % 4) adr[bit / 8] ^= static_cast<unsigned char>(0x80 >> (bit % 8));
    char a[64], n[64];
    inet_ntop(v6 ? AF_INET6 : AF_INET, adr, a, sizeof a);
    inet_ntop(v6 ? AF_INET6 : AF_INET, net, n, sizeof n);
    std::string entry = std::string(n) + "/" + std::to_string(prefix);
    input += std::string(a) + " " + entry + "\n";
    cases.emplace_back(str(adr, bytes), from_std(entry));
  }
  std::string out = python_peer::script_output(
      "import sys, ipaddress\n"
      "for line in sys.stdin:\n"
      "    a, n = line.split()\n"
      "    print(1 if ipaddress.ip_address(a) in ipaddress.ip_network(n, strict=False) else 0)\n",
      input);
  ASSERT_EQ(out.size(), cases.size() * 2) << "python3 with ipaddress is needed";
  int inside = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    bool expect = out[2 * i] == '1';
    inside += expect;
    SCOPED_TRACE(to_std(cases[i].second));
    EXPECT_EQ(address_in_networks(cases[i].first, cases[i].second), expect);
  }
  EXPECT_GT(inside, 300);
  EXPECT_LT(inside, 2700);
}

TEST(StrUtilNetworks, ArpLookupOfUnknownAddressIsEmpty) {
  EXPECT_TRUE(arp_mac_of_address(address_of("192.0.2.254")).empty());
  EXPECT_TRUE(arp_mac_of_address(address_of("::1")).empty());
  EXPECT_TRUE(arp_mac_of_address(str()).empty());
}

// Hostile input: nothing here may crash, hang or report nonsense lengths.
TEST(StrUtilGarbage, ParsersSurviveRandomBytes) {
  std::mt19937 rng(99);
  const char alphabet[] = "[]:/ ,.\r\n\t-o0123456789abcdefABCDEF<>xyz\0\xff";
  for (int i = 0; i < 3000; ++i) {
    std::string t;
    int n = static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) t.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
    str s = from_std(t);
    hostport_host(s);
    hostport_port(s);
    hex_to_uint(s);
    ms_text_to_seconds(s);
    EXPECT_LE(increment_decimal_text(s).length(), s.length() + 1);
    for (const str& piece : split_to_vector(s, ',')) EXPECT_FALSE(piece.empty());
    size_t pieces = 0;
    for (const str& piece : split_to_vector_str(s, str(":/"))) pieces += piece.length() + 2;
    EXPECT_EQ(static_cast<int32_t>(pieces), s.length() + 2);
    str wrapped = wrap_lines(s, static_cast<int>(rng() % 12) - 2);
    EXPECT_TRUE(wrapped.empty() || wrapped.right(2) == crlf);
    fold_lines(s, static_cast<int>(rng() % 12) - 2);
    html_element_content(s, str("a"));
    address_in_networks(parse_ip_adr(s), s);
    address_in_networks(from_std(std::string(4, '\0')), s);
    list_contains_word(s, str("a"), ' ');
  }
}

}  // namespace
