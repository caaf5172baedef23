// Helpers shared by the deflate, inflate and checksum tests: sample data, a
// bit writer for hand-made deflate streams and a reader of the fixed-Huffman
// blocks our compressor writes, so tests can check the literals and matches
// it chose.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "foundation/str.h"
#include "tests/support/test_util.h"

namespace zlib_test {

inline std::string random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// English-like text: words of a small vocabulary, punctuation and line ends.
inline std::string text(size_t n, uint32_t seed) {
  static const char* words[] = {
      "the",      "call",         "was",     "transferred", "to",     "extension", "queue",
      "agent",    "and",          "then",    "parked",      "on",     "orbit",     "voicemail",
      "greeting", "registration", "expired", "trunk",       "domain", "of",        "a",
      "ringing",  "hold",         "music",   "conference",  "room",   "SIP"};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) {
    s += words[rng() % (sizeof words / sizeof *words)];
    uint32_t r = rng() % 20;
    s += r == 0 ? ".\n" : r == 1 ? ", " : " ";
  }
  s.resize(n);
  return s;
}

// Writes deflate fields least significant bit first, Huffman codes most
// significant bit first.
class bit_writer {
 public:
  void bits(uint32_t value, int count) {
    for (int i = 0; i < count; i++) put((value >> i) & 1);
  }
  void code(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; i--) put((value >> i) & 1);
  }
  // A literal/length symbol of the fixed code.
  void fixed_symbol(uint32_t symbol) {
    if (symbol < 144)
      code(0x30 + symbol, 8);
    else if (symbol < 256)
      code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
      code(symbol - 256, 7);
    else
      code(0xC0 + symbol - 280, 8);
  }
  // A block header: the last-block bit and the block type.
  void block(bool last, uint32_t type) {
    bits(last ? 1 : 0, 1);
    bits(type, 2);
  }
  void align() {
    while (count_ % 8) put(0);
  }
  void byte(uint8_t b) { bits(b, 8); }
  std::string done() {
    align();
    return out_;
  }

 private:
  void put(uint32_t bit) {
    if (count_ % 8 == 0) out_.push_back('\0');
    if (bit) out_.back() = static_cast<char>(out_.back() | (1 << (count_ % 8)));
    count_++;
  }
  std::string out_;
  size_t count_ = 0;
};

// One literal (distance 0) or match.
struct token {
  uint32_t length;  // 1 for a literal
  uint32_t distance;
  uint8_t literal;
  bool operator==(const token& o) const {
    return length == o.length && distance == o.distance && (distance || literal == o.literal);
  }
};

inline token literal(uint8_t b) { return token{1, 0, b}; }
inline token match(uint32_t length, uint32_t distance) { return token{length, distance, 0}; }

// Reads the fixed-Huffman block after a 2-byte zlib header up to its
// end-of-block code; false when the stream is not laid out that way.
inline bool read_fixed_block(const std::string& z, std::vector<token>& tokens) {
  static const uint16_t len_base[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                        15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                        67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const uint8_t len_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static const uint16_t dist_base[30] = {
      1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
      193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  static const uint8_t dist_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
  size_t pos = 16;
  auto bit = [&]() -> uint32_t {
    if (pos / 8 >= z.size()) return 2;
    uint32_t b = (static_cast<uint8_t>(z[pos / 8]) >> (pos % 8)) & 1;
    pos++;
    return b;
  };
  auto field = [&](int n, uint32_t& v) {
    v = 0;
    for (int i = 0; i < n; i++) {
      uint32_t b = bit();
      if (b > 1) return false;
      v |= b << i;
    }
    return true;
  };
  auto huff = [&](int n, uint32_t& v) {
    for (int i = 0; i < n; i++) {
      uint32_t b = bit();
      if (b > 1) return false;
      v = (v << 1) | b;
    }
    return true;
  };
  uint32_t header = 0;
  if (z.size() < 2 || !field(3, header) || header != 2) return false;
  tokens.clear();
  for (;;) {
    uint32_t v = 0, symbol;
    if (!huff(7, v)) return false;
    if (v <= 23) {
      symbol = 256 + v;
    } else {
      if (!huff(1, v)) return false;
      if (v >= 0x30 && v <= 0xBF)
        symbol = v - 0x30;
      else if (v >= 0xC0 && v <= 0xC7)
        symbol = 280 + v - 0xC0;
      else if (!huff(1, v))
        return false;
      else
        symbol = 144 + v - 0x190;
    }
    if (symbol < 256) {
      tokens.push_back(literal(static_cast<uint8_t>(symbol)));
      continue;
    }
    if (symbol == 256) return true;
    if (symbol > 285) return false;
    uint32_t extra = 0, dcode = 0, dextra = 0;
    if (!field(len_extra[symbol - 257], extra) || !huff(5, dcode) || dcode >= 30 ||
        !field(dist_extra[dcode], dextra))
      return false;
    tokens.push_back(match(len_base[symbol - 257] + extra, dist_base[dcode] + dextra));
  }
}

}  // namespace zlib_test
