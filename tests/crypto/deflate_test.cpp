#include "crypto/deflate.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "crypto/crc32.h"
#include "foundation/str.h"
#include "tests/crypto/zlib_test_util.h"
#include "tests/support/python_peer.h"

using namespace zlib_test;

namespace {

std::string compress(const std::string& data) { return to_std(zlib_compress(from_std(data))); }

std::vector<token> tokens_of(const std::string& data) {
  std::vector<token> tokens;
  EXPECT_TRUE(read_fixed_block(compress(data), tokens));
  return tokens;
}

std::string be32(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 8), static_cast<char>(v)};
}

TEST(Deflate, EmptyInputGivesEmptyOutput) {
  EXPECT_TRUE(zlib_compress(str()).empty());
  EXPECT_TRUE(zlib_compress_png({}).empty());
}

TEST(Deflate, ThreeLettersExactBytes) {
  // Header, fixed block with a b c, end of block, empty stored block marked
  // last, Adler-32.
  const std::string expected =
      python_peer::from_hex("789c4a4c4a06040000ffff") + be32(adler32_update(1, "abc", 3));
  EXPECT_EQ(python_peer::to_hex(compress("abc")), python_peer::to_hex(expected));
}

TEST(Deflate, MatchesChosen) {
  struct row {
    const char* name;
    std::string data;
    std::vector<token> tokens;
  };
  const std::string a1000(1000, 'a');
  std::string far = random_bytes(32768, 7);
  std::string too_far = "xyz" + random_bytes(32766, 8);
  const std::vector<row> rows = {
      {"ten equal bytes", std::string(10, 'q'), {literal('q'), match(9, 1)}},
      {"1000 equal bytes",
       a1000,
       {literal('a'), match(258, 1), match(258, 1), match(258, 1), match(225, 1)}},
      {"259 splits 256 + 3", std::string(260, 'b'), {literal('b'), match(256, 1), match(3, 1)}},
      {"260 splits 257 + 3", std::string(261, 'c'), {literal('c'), match(257, 1), match(3, 1)}},
      {"lazy: a longer match one byte on wins",
       "bcdefg_abc-abcdefg",
       {literal('b'), literal('c'), literal('d'), literal('e'), literal('f'), literal('g'),
        literal('_'), literal('a'), literal('b'), literal('c'), literal('-'), literal('a'),
        match(6, 12)}},
      {"nearest of equal matches",
       "abcXabcYabcZabc",
       {literal('a'), literal('b'), literal('c'), literal('X'), match(3, 4), literal('Y'),
        match(3, 4), literal('Z'), match(3, 4)}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(tokens_of(r.data), r.tokens);
  }

  // A repeat exactly a window back is found, one byte further is not.
  std::vector<token> tokens = tokens_of(far + far.substr(0, 50));
  ASSERT_FALSE(tokens.empty());
  EXPECT_EQ(tokens.back(), match(50, 32768));
  tokens = tokens_of(too_far + "xyz");
  ASSERT_GE(tokens.size(), 3u);
  for (size_t i = tokens.size() - 3; i < tokens.size(); i++) EXPECT_EQ(tokens[i].distance, 0u);
}

TEST(Deflate, PngPiecesMatchBackButNotForward) {
  // The second piece repeats the first and the run goes on into the third,
  // but a match ends with its piece: two matches, not one of 23.
  const std::vector<str> pieces = {str("hello world "), str("hello world hel"), str("lo world")};
  std::string z = to_std(zlib_compress_png(pieces));
  std::vector<token> tokens;
  ASSERT_TRUE(read_fixed_block(z, tokens));
  std::vector<token> expected;
  for (char c : std::string("hello world ")) expected.push_back(literal(c));
  expected.push_back(match(15, 12));
  expected.push_back(match(8, 12));
  EXPECT_EQ(tokens, expected);
}

// Inputs of the sizes that matter: empty, single bytes, around the window
// and 64 KiB, and 1 MB; random and text.
std::vector<std::string> sample_inputs() {
  std::vector<std::string> inputs;
  const size_t sizes[] = {1, 2, 3, 4, 100, 32767, 32768, 32769, 65535, 65536, 65537, 1 << 20};
  uint32_t seed = 1;
  for (size_t n : sizes) {
    inputs.push_back(random_bytes(n, seed++));
    inputs.push_back(text(n, seed++));
  }
  inputs.push_back(std::string(70000, '\0'));
  inputs.push_back(std::string(300, 'z') + random_bytes(40000, 99) + std::string(300, 'z'));
  return inputs;
}

TEST(Deflate, ZlibReadsOurStreamsFramedAndRaw) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not installed";
  const std::vector<std::string> inputs = sample_inputs();
  std::vector<std::string> streams;
  for (const std::string& in : inputs) streams.push_back(compress(in));
  // Framed: zlib.decompress checks the header, the last block and the
  // Adler-32. Raw: the deflate data alone, which must end the stream too.
  std::vector<std::string> framed, raw;
  ASSERT_TRUE(python_peer::run("import zlib\nout = zlib.decompress(data)", streams, framed));
  ASSERT_TRUE(
      python_peer::run("import zlib\nd = zlib.decompressobj(-15)\nout = d.decompress(data[2:-4])\n"
                       "out = out if d.eof and not d.unused_data else b'not at end'",
                       streams, raw));
  for (size_t i = 0; i < inputs.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(framed[i] == inputs[i]);
    EXPECT_TRUE(raw[i] == inputs[i]);
    // Never more than the 9 bits a literal can take, plus the framing.
    EXPECT_LE(streams[i].size(), inputs[i].size() * 9 / 8 + 16);
  }
}

TEST(Deflate, ZlibReadsPngStreamWithCallersAdler) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not installed";
  std::vector<std::vector<str>> cases;
  std::vector<std::string> joined, streams;
  // Image rows (filter byte and RGBA pixels), an empty piece among others,
  // pieces of one and two bytes (held back until the next piece).
  std::vector<str> rows;
  for (int y = 0; y < 200; y++) {
    std::string row(1, '\0');
    for (int x = 0; x < 150; x++) row += std::string{char(x), char(y), char(x ^ y), '\xff'};
    rows.push_back(from_std(row));
  }
  cases.push_back(rows);
  cases.push_back({str("ab"), str(), str("c"), str("abcabc"), str("a"), str("bcab")});
  cases.push_back({str()});
  for (const auto& pieces : cases) {
    std::string all;
    for (const str& p : pieces) all += to_std(p);
    joined.push_back(all);
    streams.push_back(to_std(zlib_compress_png(pieces)) +
                      be32(adler32_update(1, all.data(), all.size())));
  }
  std::vector<std::string> out;
  ASSERT_TRUE(
      python_peer::run("import zlib\nd = zlib.decompressobj()\nout = d.decompress(data)\n"
                       "out = out if d.eof else b'not at end'",
                       streams, out));
  for (size_t i = 0; i < cases.size(); i++) EXPECT_TRUE(out[i] == joined[i]) << i;
}

TEST(Deflate, ManyStringsOnOneChainStayCorrect) {
  // Distinct three-byte strings that share one chain of the compressor's
  // hash, in random order and repeated: long chains of positions that are
  // no candidates, between real matches.
  std::vector<std::string> triples;
  for (uint32_t v = 0; v < (1u << 24) && triples.size() < 600; v++)
    if (((v * 2654435761u) >> 17) == 1234)
      triples.push_back(std::string{char(v), char(v >> 8), char(v >> 16)});
  std::mt19937 rng(3);
  std::string data;
  while (data.size() < 300000) data += triples[rng() % triples.size()];
  if (!python_peer::available()) GTEST_SKIP() << "python3 not installed";
  std::vector<std::string> out;
  ASSERT_TRUE(python_peer::run("import zlib\nout = zlib.decompress(data)", {compress(data)}, out));
  EXPECT_TRUE(out[0] == data);
}

}  // namespace
