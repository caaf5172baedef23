#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ip_address.h"
#include "foundation/mutex.h"
#include "foundation/str.h"
#include "tests/support/test_util.h"

namespace {

struct format_row {
  const char* what;
  std::function<str()> run;
  std::string expect;
};

void check_rows(const std::vector<format_row>& rows) {
  for (const format_row& row : rows) {
    SCOPED_TRACE(row.what);
    unsigned before = format_slots_in_use();
    str got = row.run();
    EXPECT_EQ(to_std(got), row.expect);
    EXPECT_EQ(format_slots_in_use(), before) << "slots not given back";
  }
}

TEST(Format, NumbersAndPadding) {
  check_rows({
      {"%d of 0", [] { return str::format("%d", fmt_int(0)); }, "0"},
      {"%05d", [] { return str::format("%05d", fmt_int(42)); }, "00042"},
      {"%5d", [] { return str::format("%5d", fmt_int(42)); }, "   42"},
      {"%2d of long number", [] { return str::format("%2d", fmt_int(12345)); }, "12345"},
      {"%05d pads before minus", [] { return str::format("%05d", fmt_int(-42)); }, "00-42"},
      {"%0d", [] { return str::format("%0d", fmt_int(7)); }, "7"},
      {"int min", [] { return str::format("%d", fmt_int(INT32_MIN)); }, "-2147483648"},
      {"unsigned", [] { return str::format("%d", format_arg(4294967295u)); }, "4294967295"},
      {"int64 min", [] { return str::format("%d", fmt_int64(INT64_MIN)); }, "-9223372036854775808"},
      {"uint64 max", [] { return str::format("%d", fmt_uint64(UINT64_MAX)); }, "18446744073709551615"},
      {"%s of int64 prints nothing", [] { return str::format("<%s>", fmt_int64(5)); }, "<>"},
      {"%s of int", [] { return str::format("%s", fmt_int(-3)); }, "-3"},
      {"%x of 255", [] { return str::format("%x", fmt_int(255)); }, "FF"},
      {"%X of 255", [] { return str::format("%X", fmt_int(255)); }, "FF"},
      {"%x of 256", [] { return str::format("%x", fmt_int(256)); }, "0100"},
      {"%x of 0", [] { return str::format("%x", fmt_int(0)); }, "00"},
      {"%x of 10", [] { return str::format("%x", fmt_int(10)); }, "0A"},
      {"%x of 4095", [] { return str::format("%x", fmt_int(4095)); }, "0FFF"},
      {"%x of 65536", [] { return str::format("%x", fmt_int(65536)); }, "010000"},
      {"%04x of 10", [] { return str::format("%04x", fmt_int(10)); }, "000A"},
      {"%x of -1", [] { return str::format("%x", fmt_int(-1)); }, "FFFFFFFF"},
      {"%x of unsigned", [] { return str::format("%x", format_arg(0x80000000u)); }, "80000000"},
      {"%x of int64 pads only", [] { return str::format("%3x", fmt_int64(1)); }, "   "},
      {"%x of text", [] { return str::format("%x", fmt_str("ab")); }, "6162"},
      {"%x of empty text", [] { return str::format("<%x>", fmt_str(str())); }, "<>"},
      {"%6x of text pads", [] { return str::format("%06x", fmt_str("a")); }, "000061"},
  });
}

TEST(Format, KindsUnderEachConversion) {
  check_rows({
      {"%s of bool", [] { return str::format("%s %s", fmt_bool(true), fmt_bool(false)); }, "true false"},
      {"%d of bool", [] { return str::format("<%d>", fmt_bool(true)); }, "<>"},
      {"%5d of bool pads", [] { return str::format("<%5d>", fmt_bool(true)); }, "<     >"},
      {"%m %j %r of bool",
       [] { return str::format("%m %j %r", fmt_bool(true), fmt_bool(false), fmt_bool(true)); },
       "true false true"},
      {"char A", [] { return str::format("%s %d %x", format_arg((unsigned char)'A'),
                                         format_arg((unsigned char)'A'), format_arg((unsigned char)'A')); },
       "A 65 41"},
      {"unsigned char 200", [] { return str::format("%d", format_arg((unsigned char)200)); }, "200"},
      {"signed char -56", [] { return str::format("%d %x", fmt_signed_char(-56), fmt_signed_char(-56)); },
       "-56 C8"},
      {"char under m j r", [] { return str::format("<%m%j%r>", format_arg((unsigned char)'A'),
                                                   format_arg((unsigned char)'A'), format_arg((unsigned char)'A')); },
       "<>"},
      {"%d of text", [] { return str::format("%d", fmt_str("12ab")); }, "12ab"},
      {"%4d of text pads", [] { return str::format("%4d", fmt_str("ab")); }, "  ab"},
      {"%s of cstring", [] { return str::format("%s!", fmt_cstring("hi")); }, "hi!"},
      {"%s of null cstring", [] { return str::format("<%s>", fmt_cstring(nullptr)); }, "<>"},
      {"%d of cstring", [] { return str::format("<%d>", fmt_cstring("hi")); }, "<>"},
      {"%m of <a&b>", [] { return str::format("%m", fmt_str("<a&b>")); }, "&lt;a&amp;b&gt;"},
      {"%m of int", [] { return str::format("%m", fmt_int(7)); }, "7"},
      {"%j with quote", [] { return str::format("%j", fmt_str("a\"b")); }, "\"a\\\"b\""},
      {"%j of int", [] { return str::format("%j", fmt_int(-12)); }, "-12"},
      {"%j of list", [] { return str::format("%j", fmt_list({str("1"), str("2")})); }, "[1,2]"},
      {"%j of one item", [] { return str::format("%j", fmt_list({str("\"a\"")})); }, "[\"a\"]"},
      {"%j of empty list", [] { return str::format("%j", fmt_list({})); }, "[]"},
      {"%j of empty items", [] { return str::format("%j", fmt_list({str(), str()})); }, "[,]"},
      {"%s of list", [] { return str::format("<%s>", fmt_list({str("1")})); }, "<>"},
      {"%r", [] { return str::format("%r", fmt_str("a b/c")); }, "a%20b%2fc"},
      {"%r of int", [] { return str::format("%r", fmt_int(5)); }, "5"},
      {"%u", [] { return str::format("<%u>%d", fmt_int(1), fmt_int(2)); }, "<>2"},
  });
}

TEST(Format, GrammarEdges) {
  check_rows({
      {"%%", [] { return str::format("%%"); }, "%"},
      {"%5%", [] { return str::format("%5%"); }, "%"},
      {"100% dropped", [] { return str::format("100%"); }, "100"},
      {"%-5d", [] { return str::format("%-5d%d", fmt_int(7)); }, "5d7"},
      {"unknown letter keeps argument", [] { return str::format("%c%d", fmt_int(1)); }, "1"},
      {"%l", [] { return str::format("%ld%d", fmt_int(9)); }, "d9"},
      {"two conversions one argument", [] { return str::format("%d-%d", fmt_int(1)); }, "1-"},
      {"surplus arguments", [] { return str::format("%d", fmt_int(1), fmt_int(2), fmt_str("x")); }, "1"},
      {"null format", [] { return str::format(nullptr, fmt_int(1), fmt_str("y")); }, ""},
      {"width then end", [] { return str::format("a%05", fmt_int(1)); }, "a"},
      {"no arguments", [] { return str::format("plain"); }, "plain"},
      {"endpoint v4", [] { return str::format("%s", fmt_endpoint(ip_endpoint(parse_ip_adr("10.0.0.1"), 5060))); },
       "10.0.0.1:5060"},
      {"endpoint v6", [] { return str::format("%s", fmt_endpoint(ip_endpoint(parse_ip_adr("::1"), 443))); },
       "[::1]:443"},
      {"endpoint under d", [] { return str::format("<%d>", fmt_endpoint(ip_endpoint(parse_ip_adr("::1"), 1))); },
       "<>"},
      {"nested", [] { return str::format("%s!", fmt_str(str::format("%d", fmt_int(5)))); }, "5!"},
      {"34 arguments",
       [] {
         return str::format("%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d",
                            fmt_int(0), fmt_int(1), fmt_int(2), fmt_int(3), fmt_int(4), fmt_int(5),
                            fmt_int(6), fmt_int(7), fmt_int(8), fmt_int(9), fmt_int(0), fmt_int(1),
                            fmt_int(2), fmt_int(3), fmt_int(4), fmt_int(5), fmt_int(6), fmt_int(7),
                            fmt_int(8), fmt_int(9), fmt_int(0), fmt_int(1), fmt_int(2), fmt_int(3),
                            fmt_int(4), fmt_int(5), fmt_int(6), fmt_int(7), fmt_int(8), fmt_int(9),
                            fmt_int(0), fmt_int(1), fmt_int(2), fmt_str("x"));
       },
       "012345678901234567890123456789012x"},
  });
}

TEST(Format, HugeWidthIsCut) {
  // A width from a script must not ask for gigabytes.
  str big = str::format("%99999999999d", fmt_int(1));
  EXPECT_EQ(big.length(), 65535);
  EXPECT_EQ(big.at(65534), '1');
  std::vector<int> args = {fmt_int(2)};
  EXPECT_EQ(str::format_vector("%4294967296d", args).length(), 65535);
}

TEST(Format, FormatVectorDiffersAsScriptsSee) {
  struct {
    const char* what;
    std::string fmt;
    std::string expect;
  } rows[] = {
      {"trailing percent kept", "100%", "100%"},
      {"empty format", "", ""},
      {"NUL byte is text", std::string("a\0%d", 4), std::string("a\0" "1", 3)},
      {"width to the end", "x%12", "x"},
      {"more conversions", "%d %s %d", "1 true "},
      {"percent pair", "%%%d", "%1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    unsigned before = format_slots_in_use();
    std::vector<int> args = {fmt_int(1), fmt_bool(true)};
    EXPECT_EQ(to_std(str::format_vector(from_std(row.fmt), args)), row.expect);
    EXPECT_EQ(format_slots_in_use(), before);
  }
  // Indexes outside the slot array print nothing and are not released.
  unsigned before = format_slots_in_use();
  std::vector<int> bad = {-1, 300};
  EXPECT_EQ(to_std(str::format_vector("<%d%s>", bad)), "<>");
  EXPECT_EQ(format_slots_in_use(), before);  // count does not go below 0
}

TEST(Format, BadIndexPrintsNothingButCounts) {
  unsigned before = format_slots_in_use();
  int good = fmt_int(4);
  str s;
  str::vformat(s, "<%d><%d>", 2, 999, good);
  EXPECT_EQ(to_std(s), "<><4>");
  EXPECT_EQ(format_slots_in_use(), before);
}

TEST(Format, VformatEmptiesItsOutputAndConversionAppends) {
  str out("old");
  str::vformat(out, "%d", 1, fmt_int(9));
  EXPECT_EQ(to_std(out), "9");

  str tail("x=");
  int slot = fmt_int(-5);
  format_conversion('d', 4, true, get_format_slot(slot), tail);
  EXPECT_EQ(to_std(tail), "x=00-5");
  str::format("", slot);  // give the slot back
}

TEST(Format, DecimalAgreesWithSnprintf) {
  std::mt19937 rng(7);
  char want[64];
  for (int i = 0; i < 2000; ++i) {
    int v = static_cast<int>(rng());
    if (i % 3 == 0) v %= 1000;
    unsigned width = rng() % 14;
    bool zero = rng() & 1;
    char fmt[16];
    snprintf(fmt, sizeof fmt, zero ? "%%0%ud" : "%%%ud", width);
    snprintf(want, sizeof want, fmt, v);
    std::string got = to_std(str::format(fmt, fmt_int(v)));
    SCOPED_TRACE(std::string(fmt) + " of " + std::to_string(v));
    if (v < 0 && zero && strlen(want) > std::to_string(v).size()) {
      // Our padding goes in front of the sign: 00-42, not -0042.
      std::string digits = std::to_string(v);
      EXPECT_EQ(got, std::string(width - digits.size(), '0') + digits);
    } else {
      EXPECT_EQ(got, want);
    }
    // Hex is upper case in whole bytes: snprintf's %X padded to even length.
    snprintf(want, sizeof want, "%X", static_cast<unsigned>(v));
    std::string hex = want;
    if (hex.size() % 2) hex = "0" + hex;
    EXPECT_EQ(to_std(str::format("%x", fmt_int(v))), hex);
  }
}

// Runs fn on a fresh thread, whose slot stack starts empty.
void on_new_thread(const std::function<void()>& fn) {
  single_threaded = false;
  std::thread t(fn);
  t.join();
}

TEST(Format, LeakedSlotsReuseTheLastOne) {
  on_new_thread([] {
    EXPECT_EQ(format_slots_in_use(), 0u);
    for (int i = 0; i < 300; ++i) fmt_str(str("leak"));  // boxed, never formatted
    EXPECT_LE(format_slots_in_use(), 256u);
    // Formatting still works on the reused top slot and stays in bounds.
    str s = str::format("%s", fmt_str("ok"));
    EXPECT_EQ(to_std(s), "ok");
  });
}

TEST(Format, ThreadsKeepTheirOwnSlots) {
  single_threaded = false;
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 2000; ++i) {
        str s = str::format("%d:%s:%x", fmt_int(t), fmt_str(str::format("%d", fmt_int(i))), fmt_int(i));
        char want[64];
        snprintf(want, sizeof want, "%d:%d:%s%X", t, i, i < 16 || (i >= 256 && i < 4096) ? "0" : "",
                 static_cast<unsigned>(i));
        if (to_std(s) != want) ++failures[t];
      }
      if (format_slots_in_use() != 0) ++failures[t];
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
