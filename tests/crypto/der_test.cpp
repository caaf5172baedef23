#include "crypto/der.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/crypto/openssl_certs.h"

namespace {

using peer_process::from_hex;
using peer_process::to_hex;

str unhex(const std::string& h) { return from_std(from_hex(h)); }
std::string hex(const str& s) { return to_hex(to_std(s)); }

struct take_case {
  const char* what;
  std::string input;  // hex
  uint32_t tag;
  std::string content;  // hex
  std::string rest;     // hex
};

TEST(DerTake, Table) {
  const std::string x128(256, 'a');  // 128 bytes of 0xaa
  const std::vector<take_case> cases = {
      {"sequence after zero bytes", "0000300302010505", der_sequence, "020105", "05"},
      {"zero bytes only before a short rest", "000030", der_sequence, "", "30"},
      {"optional [0] absent: INTEGER stays", "020105", der_context_0, "", "020105"},
      {"tag mismatch keeps the element", "04020102", der_integer, "", "04020102"},
      {"one byte", "30", der_sequence, "", "30"},
      {"empty", "", der_sequence, "", ""},
      {"empty content", "05000201", der_null, "", "0201"},
      {"UTCTime accepts GeneralizedTime", "18023132ff", der_utc_time, "3132", "ff"},
      {"UTF8String accepts PrintableString", "1301410c", der_utf8_string, "41", "0c"},
      {"UTF8String refuses T61String", "140141", der_utf8_string, "", "140141"},
      {"T61String only for itself", "140141", der_t61_string, "41", ""},
      {"long form 81 80", "048180" + x128 + "01", der_octet_string, x128, "01"},
      {"long form 82 01 00", "04820100" + x128 + x128, der_octet_string, x128 + x128, ""},
      // Refused headers empty the buffer, so no walk can loop on them.
      {"non-minimal 82 00 80", "04820080" + x128, der_octet_string, "", ""},
      {"non-minimal 81 7f", "04817f" + x128.substr(0, 254), der_octet_string, "", ""},
      {"indefinite length", "30800201050000", der_sequence, "", ""},
      {"length past the end", "04820140" + x128, der_octet_string, "", ""},
      {"short form past the end", "0405010203", der_octet_string, "", ""},
      {"length bytes missing", "048201", der_octet_string, "", ""},
      {"five length bytes", "04850000000001ff", der_octet_string, "", ""},
      {"four length bytes over 2^31", "0484ffffffff00", der_octet_string, "", ""},
      {"high tag number", "1f020100", 0x1f, "", ""},
  };
  for (const take_case& c : cases) {
    SCOPED_TRACE(c.what);
    str buffer = unhex(c.input);
    const str content = der_take(buffer, c.tag);
    EXPECT_EQ(hex(content), c.content);
    EXPECT_EQ(hex(buffer), c.rest);
  }
}

TEST(DerNext, TagsAndRefusals) {
  str buffer = unhex("0000a1020500" "0c0141" "30800000");
  uint32_t tag = 99;
  str content;
  der_next(buffer, tag, content);
  EXPECT_EQ(tag, 0xa1u);
  EXPECT_EQ(hex(content), "0500");
  der_next(buffer, tag, content);
  EXPECT_EQ(tag, 0x0cu);
  EXPECT_EQ(hex(content), "41");
  der_next(buffer, tag, content);  // indefinite length
  EXPECT_EQ(tag, 0u);
  EXPECT_TRUE(content.empty());
  EXPECT_TRUE(buffer.empty());
  buffer = unhex("00");
  der_next(buffer, tag, content);
  EXPECT_EQ(tag, 0u);

  EXPECT_TRUE(der_is_string_tag(der_utf8_string));
  EXPECT_TRUE(der_is_string_tag(der_generalized_time));
  EXPECT_FALSE(der_is_string_tag(der_t61_string));
  EXPECT_FALSE(der_is_string_tag(0x16));  // IA5String
}

TEST(DerElementSize, WholeElementOrZero) {
  EXPECT_EQ(der_element_size(unhex("3003020105ff")), 5);
  EXPECT_EQ(der_element_size(unhex("30820100")), 0);
  EXPECT_EQ(der_element_size(unhex("3080")), 0);
  EXPECT_EQ(der_element_size(unhex("30")), 0);
  const str big = unhex("0481ff" + std::string(510, '0'));
  EXPECT_EQ(der_element_size(big), 258);
}

// Every walk over random bytes ends, and every content lies inside the
// input (the sanitizer builds catch any read outside it).
TEST(DerWalk, RandomBytesEndAndStayInside) {
  std::mt19937 rng(5);
  for (int round = 0; round < 3000; round++) {
    std::string bytes(rng() % 64, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() % 4 == 0 ? "\x30\x31\x02\x80"[rng() % 4] : rng());
    const str input = from_std(bytes);
    input.c_str();  // pinned: contents are located by their addresses
    std::vector<str> pending = {input};
    int steps = 0;
    while (!pending.empty()) {
      str buffer = pending.back();
      pending.pop_back();
      while (buffer.length() >= 2) {
        ASSERT_LT(++steps, 10000);
        const int32_t before = buffer.length();
        uint32_t tag = 0;
        str content;
        der_next(buffer, tag, content);
        ASSERT_LT(buffer.length(), before);
        if (tag == 0) break;
        if (content.empty()) continue;
        ASSERT_GE(content.data(), input.data());
        ASSERT_LE(content.data() + content.length(), input.data() + input.length());
        if (tag & 0x20) pending.push_back(content);
      }
    }
  }
}

// One element as `openssl asn1parse` lists it.
struct element_line {
  long offset, depth, header, length;
  bool constructed;
  bool operator==(const element_line&) const = default;
};

// Elements of buffer, which starts at offset pos of the input.
void walk(str buffer, long pos, long depth, std::vector<element_line>& out) {
  while (buffer.length() >= 2) {
    const int32_t size = der_element_size(buffer);
    const int32_t before = buffer.length();
    uint32_t tag = 0;
    str content;
    der_next(buffer, tag, content);
    if (tag == 0) return;
    const long offset = pos + (before - buffer.length()) - size;
    const long header = size - content.length();
    const bool constructed = (tag & 0x20) != 0;
    out.push_back({offset, depth, header, content.length(), constructed});
    if (constructed) walk(content, offset + header, depth + 1, out);
    pos += before - buffer.length();
  }
}

// The reader finds the same elements at the same offsets as openssl in
// certificates with long and short lengths, nested to depth five.
TEST(DerPeer, WalkMatchesAsn1parse) {
  const openssl_certs::files& f = openssl_certs::get();
  if (!f.ok) GTEST_SKIP() << "openssl not available";
  for (const char* name : {"leaf.pem", "ec.pem", "v1.pem", "root.pem"}) {
    SCOPED_TRACE(name);
    const str der = from_std(f.der_of(name));
    ASSERT_GT(der.length(), 100);
    std::vector<element_line> ours;
    walk(der, 0, 0, ours);
    std::vector<element_line> theirs;
    std::istringstream lines(f.run(std::string("openssl asn1parse -in ") + name));
    std::string line;
    while (std::getline(lines, line)) {
      element_line e{};
      char kind[8] = {};
      if (sscanf(line.c_str(), " %ld:d=%ld hl=%ld l=%ld %4s", &e.offset, &e.depth, &e.header,
                 &e.length, kind) != 5)
        continue;
      e.constructed = std::string(kind) == "cons";
      theirs.push_back(e);
    }
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(ours, theirs);
  }
}

}  // namespace
