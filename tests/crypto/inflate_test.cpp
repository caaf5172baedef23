#include "crypto/inflate.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "crypto/crc32.h"
#include "crypto/deflate.h"
#include "foundation/str.h"
#include "tests/crypto/zlib_test_util.h"
#include "tests/support/python_peer.h"

using namespace zlib_test;

namespace {

constexpr uint64_t no_limit = uint64_t{1} << 40;

struct outcome {
  std::string out;
  inflate_status status;
};

outcome inflate_zlib(const std::string& z, uint64_t limit = no_limit) {
  std::vector<str> pieces;
  outcome r;
  r.status = zlib_deflate(from_std(z), pieces, limit);
  EXPECT_EQ(pieces.size(), (z.size() + 299) / 300);
  for (const str& p : pieces) r.out += to_std(p);
  return r;
}

outcome inflate_raw(const std::string& raw, uint64_t limit = no_limit) {
  inflate_stream s(limit);
  s.reset_raw();
  outcome r;
  r.out = to_std(s.inflate(from_std(raw)));
  r.status = s.status();
  return r;
}

std::string be32(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A zlib stream around hand-made deflate data.
std::string framed(const std::string& deflate_data, const std::string& plain) {
  return std::string("\x78\x9c") + deflate_data +
         be32(adler32_update(1, plain.data(), plain.size()));
}

// The two header bytes with a valid check value.
std::string header(uint8_t cmf, uint8_t flg) {
  flg = static_cast<uint8_t>(flg & 0xE0);
  flg = static_cast<uint8_t>(flg + (31 - (cmf * 256 + flg) % 31) % 31);
  return std::string{static_cast<char>(cmf), static_cast<char>(flg)};
}

// A raw fixed-Huffman block marked last: the literals of text, then end.
std::string fixed_block(const std::string& text) {
  bit_writer w;
  w.block(true, 1);
  for (unsigned char c : text) w.fixed_symbol(c);
  w.fixed_symbol(256);
  return w.done();
}

// Streams made by python's zlib: each input is level, strategy, raw flag,
// then the data.
std::vector<std::string> python_streams(const std::vector<std::string>& inputs) {
  std::vector<std::string> out;
  EXPECT_TRUE(python_peer::run(
      "import zlib\n"
      "c = zlib.compressobj(data[0], zlib.DEFLATED, -15 if data[2] else 15, 8, data[1])\n"
      "out = c.compress(data[3:]) + c.flush()",
      inputs, out));
  return out;
}

std::string stream_request(int level, int strategy, bool raw, const std::string& data) {
  return std::string{static_cast<char>(level), static_cast<char>(strategy), raw ? '\1' : '\0'} +
         data;
}

TEST(Inflate, ReadsZlibAtEveryLevelAndStrategy) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not installed";
  std::vector<std::string> inputs, plain;
  const size_t sizes[] = {0, 1, 300, 65536, 65537, 200000};
  uint32_t seed = 40;
  for (size_t n : sizes) {
    for (int kind = 0; kind < 2; kind++) {
      const std::string data = kind ? text(n, seed++) : random_bytes(n, seed++);
      for (int level = 0; level <= 9; level++) {
        plain.push_back(data);
        inputs.push_back(stream_request(level, 0, false, data));
      }
      // Filtered, Huffman only, run-length and fixed codes only.
      for (int strategy = 1; strategy <= 4; strategy++) {
        plain.push_back(data);
        inputs.push_back(stream_request(6, strategy, false, data));
      }
    }
  }
  const std::vector<std::string> streams = python_streams(inputs);
  ASSERT_EQ(streams.size(), inputs.size());
  bool seen_type[3] = {};
  for (size_t i = 0; i < streams.size(); i++) {
    SCOPED_TRACE(::testing::Message() << "level " << int(inputs[i][0]) << " strategy "
                                      << int(inputs[i][1]) << " size " << plain[i].size());
    seen_type[(static_cast<uint8_t>(streams[i][2]) >> 1) & 3] = true;
    const outcome r = inflate_zlib(streams[i]);
    EXPECT_EQ(r.status, inflate_finished);
    EXPECT_TRUE(r.out == plain[i]);
  }
  // The set covers stored, fixed and dynamic blocks.
  EXPECT_TRUE(seen_type[0] && seen_type[1] && seen_type[2]);
}

TEST(Inflate, ReadsRawStreamsCutAnywhere) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not installed";
  const std::string data = text(5000, 3) + random_bytes(3000, 4) + text(5000, 3);
  const std::vector<std::string> streams =
      python_streams({stream_request(9, 0, true, data), stream_request(6, 4, true, data), stream_request(1, 0, false, data)});
  ASSERT_EQ(streams.size(), 3u);
  std::mt19937 rng(5);
  for (size_t i = 0; i < streams.size(); i++) {
    SCOPED_TRACE(i);
    const std::string& z = streams[i];
    // Whole, byte by byte and in random cuts: the same output.
    for (int mode = 0; mode < 3; mode++) {
      inflate_stream s(no_limit);
      if (i < 2) s.reset_raw();
      std::string out;
      for (size_t at = 0; at < z.size();) {
        size_t n = mode == 0 ? z.size() : mode == 1 ? 1 : 1 + rng() % 40;
        if (n > z.size() - at) n = z.size() - at;
        out += to_std(s.inflate(from_std(z.substr(at, n))));
        at += n;
      }
      EXPECT_EQ(s.status(), inflate_finished);
      EXPECT_TRUE(out == data) << "mode " << mode;
    }
  }
}

TEST(Inflate, EveryTruncationIsReportedNeverCorrupt) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not installed";
  const std::string data = text(3000, 8);
  const std::string z = python_streams({stream_request(6, 0, false, data)}).at(0);
  for (size_t cut = 0; cut < z.size(); cut++) {
    SCOPED_TRACE(cut);
    const outcome r = inflate_zlib(z.substr(0, cut));
    EXPECT_EQ(r.status, inflate_truncated);
    EXPECT_TRUE(data.compare(0, r.out.size(), r.out) == 0);
  }
  EXPECT_EQ(inflate_zlib(z).status, inflate_finished);
}

TEST(Inflate, AdlerTrailerIsChecked) {
  const std::string data = text(2000, 9);
  const std::string z = to_std(zlib_compress(from_std(data)));
  EXPECT_EQ(inflate_zlib(z).status, inflate_finished);
  for (size_t k = 1; k <= 4; k++) {
    std::string bad = z;
    bad[bad.size() - k] = static_cast<char>(bad[bad.size() - k] ^ 0x10);
    const outcome r = inflate_zlib(bad);
    EXPECT_EQ(r.status, inflate_bad_checksum) << k;
  }
  // Bytes after the trailer are ignored.
  const outcome r = inflate_zlib(z + "trailing junk");
  EXPECT_EQ(r.status, inflate_finished);
  EXPECT_TRUE(r.out == data);
}

TEST(Inflate, RoundTripThroughOurCompressor) {
  uint32_t seed = 70;
  for (size_t n : {1, 2, 3, 258, 259, 32768, 32769, 100000}) {
    for (const std::string& data :
         {random_bytes(n, seed++), text(n, seed++), std::string(n, 'x')}) {
      SCOPED_TRACE(n);
      const outcome r = inflate_zlib(to_std(zlib_compress(from_std(data))));
      EXPECT_EQ(r.status, inflate_finished);
      EXPECT_TRUE(r.out == data);
    }
  }
}

TEST(Inflate, HandMadeBlocks) {
  struct row {
    const char* name;
    std::string raw;
    inflate_status status;
    std::string out;
  };
  std::vector<row> rows;
  {
    // An empty stored block, then a fixed block.
    bit_writer w;
    w.block(false, 0);
    w.align();
    w.bits(0, 16);
    w.bits(0xFFFF, 16);
    rows.push_back(
        {"stored block of length 0", w.done() + fixed_block("hi"), inflate_finished, "hi"});
  }
  {
    bit_writer w;
    w.block(true, 0);
    w.align();
    w.bits(5, 16);
    w.bits(0xFFFF, 16);
    rows.push_back({"stored LEN 5 NLEN FFFF", w.done() + "abcde", inflate_corrupt, ""});
  }
  {
    bit_writer w;
    w.block(true, 3);
    rows.push_back({"block type 3", w.done() + std::string(20, '\0'), inflate_corrupt, ""});
  }
  {
    // One literal, then length 258 at distance 1.
    bit_writer w;
    w.block(true, 1);
    w.fixed_symbol('x');
    w.fixed_symbol(285);
    w.code(0, 5);
    w.fixed_symbol(256);
    rows.push_back({"258 at distance 1", w.done(), inflate_finished, std::string(259, 'x')});
  }
  for (uint32_t symbol : {286u, 287u}) {
    bit_writer w;
    w.block(true, 1);
    w.fixed_symbol('x');
    w.fixed_symbol(symbol);
    w.fixed_symbol(256);
    rows.push_back({"literal/length symbol 286 or 287", w.done(), inflate_corrupt, ""});
  }
  for (uint32_t code : {30u, 31u}) {
    bit_writer w;
    w.block(true, 1);
    w.fixed_symbol('x');
    w.fixed_symbol(257);
    w.code(code, 5);
    w.fixed_symbol(256);
    rows.push_back({"distance symbol 30 or 31", w.done(), inflate_corrupt, ""});
  }
  {
    bit_writer w;
    w.block(true, 1);
    w.fixed_symbol('x');
    w.fixed_symbol(257);
    w.code(1, 5);  // distance 2, one byte written so far
    w.fixed_symbol(256);
    rows.push_back({"distance before the first byte", w.done(), inflate_corrupt, ""});
  }
  {
    // Dynamic block: code-length code 18 -> 0, 1 -> 10, 16 -> 11; its first
    // symbol is 16 (repeat the previous length, none yet: zeros). Literal
    // 'a' and end of block get 1-bit codes, one distance code.
    bit_writer w;
    w.block(true, 2);
    w.bits(0, 5);   // HLIT 257
    w.bits(0, 5);   // HDIST 1
    w.bits(14, 4);  // HCLEN 18: up to the position of symbol 1
    const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (int k = 0; k < 18; k++)
      w.bits(order[k] == 16 ? 2 : order[k] == 18 ? 1 : order[k] == 1 ? 2 : 0, 3);
    w.code(3, 2), w.bits(0, 2);                // 16: three zeros
    w.code(0, 1), w.bits(83, 7);               // 18: 94 zeros, up to 'a'
    w.code(2, 2);                              // 'a': length 1
    w.code(0, 1), w.bits(127, 7);              // 18: 138 zeros
    w.code(0, 1), w.bits(9, 7);                // 18: 20 zeros, up to 256
    w.code(2, 2);                              // 256: length 1
    w.code(2, 2);                              // distance 0: length 1
    w.code(0, 1), w.code(0, 1), w.code(1, 1);  // a a end
    rows.push_back({"dynamic block opening with a repeat", w.done(), inflate_finished, "aa"});
  }
  {
    // Three code-length codes of one bit each: over-subscribed.
    bit_writer w;
    w.block(true, 2);
    w.bits(0, 5);
    w.bits(0, 5);
    w.bits(0, 4);  // HCLEN 4: symbols 16, 17, 18, 0
    for (int k = 0; k < 4; k++) w.bits(k < 3 ? 1 : 0, 3);
    rows.push_back({"over-subscribed code", w.done() + std::string(10, '\0'), inflate_corrupt, ""});
  }
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    outcome o = inflate_raw(r.raw);
    EXPECT_EQ(o.status, r.status);
    EXPECT_TRUE(o.out == r.out);
    // Framed the same, through zlib_deflate.
    o = inflate_zlib(framed(r.raw, r.out));
    EXPECT_EQ(o.status, r.status);
    EXPECT_TRUE(o.out == r.out);
  }
}

TEST(Inflate, BadZlibHeaders) {
  const std::string body = fixed_block("hi");
  struct row {
    const char* name;
    std::string header;
    inflate_status status;
  };
  const row rows[] = {
      {"valid", header(0x78, 0x80), inflate_finished},
      {"valid, 256-byte window", header(0x08, 0x00), inflate_finished},
      {"method 7", header(0x77, 0x80), inflate_corrupt},
      {"window info 8", header(0x88, 0x80), inflate_corrupt},
      {"preset dictionary", header(0x78, 0xA0), inflate_corrupt},
      {"check not a multiple of 31", std::string("\x78\x9d"), inflate_corrupt},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const outcome o = inflate_zlib(r.header + body + be32(adler32_update(1, "hi", 2)));
    EXPECT_EQ(o.status, r.status);
    EXPECT_EQ(o.out, r.status == inflate_finished ? "hi" : "");
  }
}

TEST(Inflate, OutputLimitStopsBombs) {
  // 10 MB of zeros in about 10 KB: a limit of 1 MB stops it there.
  const std::string zeros(10 << 20, '\0');
  const std::string z = to_std(zlib_compress(from_std(zeros)));
  ASSERT_LT(z.size(), 1200000u);
  outcome r = inflate_zlib(z, 1 << 20);
  EXPECT_EQ(r.status, inflate_too_large);
  EXPECT_LE(r.out.size(), size_t{1} << 20);
  EXPECT_STREQ(inflate_status_name(r.status), "too large");

  // The limit is inclusive.
  const std::string data = text(5000, 12);
  const std::string small = to_std(zlib_compress(from_std(data)));
  EXPECT_EQ(inflate_zlib(small, data.size()).status, inflate_finished);
  EXPECT_EQ(inflate_zlib(small, data.size() - 1).status, inflate_too_large);

  // In stored blocks too.
  bit_writer w;
  w.block(true, 0);
  w.align();
  w.bits(100, 16);
  w.bits(0xFFFF ^ 100, 16);
  const std::string stored = w.done() + std::string(100, 's');
  EXPECT_EQ(inflate_raw(stored, 100).status, inflate_finished);
  EXPECT_EQ(inflate_raw(stored, 99).status, inflate_too_large);
}

TEST(Inflate, MessagesShareTheWindowAndLimitIsPerMessage) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not installed";
  // permessage-deflate: one raw stream cut at sync flushes, later messages
  // referring back into earlier ones.
  const std::string m1 = text(4000, 21), m2 = m1.substr(100, 3000) + "tail", m3 = m1;
  std::vector<std::string> out;
  ASSERT_TRUE(python_peer::run(
      "import zlib\n"
      "n1 = int.from_bytes(data[:4], 'big'); n2 = int.from_bytes(data[4:8], 'big')\n"
      "msgs = [data[8:8 + n1], data[8 + n1:8 + n1 + n2], data[8 + n1 + n2:]]\n"
      "c = zlib.compressobj(9, zlib.DEFLATED, -15)\n"
      "out = b''\n"
      "for m in msgs:\n"
      "    part = c.compress(m) + c.flush(zlib.Z_SYNC_FLUSH)\n"
      "    out += len(part).to_bytes(4, 'big') + part",
      {be32(m1.size()) + be32(m2.size()) + m1 + m2 + m3}, out));
  std::vector<std::string> parts;
  for (size_t at = 0; at + 4 <= out[0].size();) {
    const size_t n =
        static_cast<uint8_t>(out[0][at]) << 24 | static_cast<uint8_t>(out[0][at + 1]) << 16 |
        static_cast<uint8_t>(out[0][at + 2]) << 8 | static_cast<uint8_t>(out[0][at + 3]);
    parts.push_back(out[0].substr(at + 4, n));
    at += 4 + n;
  }
  ASSERT_EQ(parts.size(), 3u);
  const std::string messages[] = {m1, m2, m3};
  inflate_stream s(5000);  // each message fits, all three together do not
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    s.reset_raw();
    EXPECT_TRUE(to_std(s.inflate(from_std(parts[k]))) == messages[k]);
    // A flush point is no end: the stream waits for more.
    EXPECT_EQ(s.status(), inflate_running);
  }
  EXPECT_LT(parts[2].size(), m3.size() / 4);  // it did refer back
}

TEST(Inflate, FailureEndsTheStreamAndForgetsTheWindow) {
  bit_writer w;
  w.block(false, 1);
  w.fixed_symbol(265);  // length 11 (one extra bit, 0)
  w.bits(0, 1);
  w.code(4, 5);  // distance 5 (one extra bit, 0)
  w.bits(0, 1);
  w.fixed_symbol(256);
  const std::string back_reference = w.done();

  // Without a failure the next message may copy from the previous one.
  inflate_stream good(no_limit);
  good.reset_raw();
  good.inflate(from_std(fixed_block("hello")));
  good.reset_raw();
  EXPECT_EQ(to_std(good.inflate(from_std(back_reference))), "hellohelloh");

  inflate_stream s(no_limit);
  s.reset_raw();
  EXPECT_EQ(to_std(s.inflate(from_std(fixed_block("hello")))), "hello");
  s.reset_raw();
  EXPECT_TRUE(s.inflate(str("\x07")).empty());  // block type 3
  EXPECT_EQ(s.status(), inflate_corrupt);
  EXPECT_TRUE(s.inflate(from_std(fixed_block("more"))).empty());
  EXPECT_EQ(s.status(), inflate_corrupt);
  s.reset_raw();
  EXPECT_TRUE(s.inflate(from_std(back_reference)).empty());
  EXPECT_EQ(s.status(), inflate_corrupt);
}

TEST(Inflate, FlushPointWithoutLastBlock) {
  // Deflate data that stops at a flush point decodes completely; the stream
  // then waits for more, and zlib_deflate calls it truncated.
  bit_writer w;
  w.block(false, 1);
  for (char c : std::string("abc")) w.fixed_symbol(static_cast<unsigned char>(c));
  w.fixed_symbol(256);
  w.bits(0, 3);
  w.align();
  w.bits(0, 16);
  w.bits(0xFFFF, 16);
  const std::string z = "\x78\x9c" + w.done();
  inflate_stream s(no_limit);
  EXPECT_EQ(to_std(s.inflate(from_std(z))), "abc");
  EXPECT_EQ(s.status(), inflate_running);
  const outcome r = inflate_zlib(z);
  EXPECT_EQ(r.out, "abc");
  EXPECT_EQ(r.status, inflate_truncated);
}

TEST(Inflate, ListHasOneEntryPerPiece) {
  const std::string data = random_bytes(980, 31);
  bit_writer w;
  w.block(true, 0);
  w.align();
  w.bits(980, 16);
  w.bits(0xFFFF ^ 980, 16);
  const std::string z = framed(w.done() + data, data);
  ASSERT_EQ(z.size(), 991u);
  std::vector<str> pieces;
  EXPECT_EQ(zlib_deflate(from_std(z), pieces, no_limit), inflate_finished);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0].length(), 300 - 7);
  EXPECT_EQ(pieces[3].length(), 980 - 3 * 300 + 7);
}

TEST(Inflate, GarbageNeverCrashes) {
  std::mt19937 rng(77);
  const std::string valid = to_std(zlib_compress(from_std(text(3000, 5))));
  for (int i = 0; i < 3000; i++) {
    std::string in;
    if (i % 2) {
      in = random_bytes(rng() % 600, rng());
    } else {
      in = valid;
      for (int k = 0; k < 1 + i % 5; k++) in[rng() % in.size()] = static_cast<char>(rng());
    }
    const outcome z = inflate_zlib(in, 1 << 20);
    EXPECT_NE(z.status, inflate_running);
    inflate_raw(in, 1 << 20);
  }
}

}  // namespace
