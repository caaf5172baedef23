#include "server/codecs/g711.h"

namespace {

// G.711 u-law compression of a 14-bit value.
constexpr uint8_t compress_ulaw(int32_t value) {
  int32_t mask = 0xFF;
  if (value < 0) {
    value = -value;
    mask = 0x7F;
  }
  if (value > 8159) value = 8159;  // clip
  value += 33;                     // bias in 14-bit units
  int32_t segment = 0;
  for (int32_t end = 0x3F; segment < 8 && value > end; end = (end << 1) | 1) ++segment;
  if (segment >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  return static_cast<uint8_t>(((segment << 4) | ((value >> (segment + 1)) & 0x0F)) ^ mask);
}

// The expansion that belongs to it, at 16-bit scale.
constexpr int16_t expand_ulaw(uint8_t byte) {
  const int32_t u = ~byte & 0xFF;
  const int32_t t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
  return static_cast<int16_t>((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

// G.711's code conversion tables, for the positive half of each law.
constexpr uint8_t u2a[128] = {
    1,   1,   2,   2,   3,   3,   4,   4,   5,   5,   6,   6,   7,   7,   8,   8,   9,   10,  11,  12,  13,  14,
    15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  27,  29,  31,  33,  34,  35,  36,  37,  38,  39,  40,
    41,  42,  43,  44,  46,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  64,  65,
    66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  81,  82,  83,  84,  85,  86,  87,  88,
    89,  90,  91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110,
    111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128};
constexpr uint8_t a2u[128] = {
    1,   3,   5,   7,   9,   11,  13,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,
    30,  31,  32,  32,  33,  33,  34,  34,  35,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,
    48,  48,  49,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  64,  65,  66,
    67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,  80,  81,  82,  83,  84,  85,  86,  87,
    88,  89,  90,  91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109,
    110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127};

constexpr uint8_t alaw_byte_to_ulaw(uint8_t a) {
  return static_cast<uint8_t>((a & 0x80) ? (0xFF ^ a2u[a ^ 0xD5]) : (0x7F ^ a2u[a ^ 0x55]));
}
constexpr uint8_t ulaw_byte_to_alaw(uint8_t u) {
  return static_cast<uint8_t>((u & 0x80) ? (0xD5 ^ (u2a[0xFF ^ u] - 1)) : (0x55 ^ (u2a[0x7F ^ u] - 1)));
}

template <typename T, size_t n, typename F>
constexpr std::array<T, n> make_table(F f) {
  std::array<T, n> t{};
  for (size_t i = 0; i < n; ++i) t[i] = f(static_cast<int32_t>(i));
  return t;
}

str translate(const str& bytes, const std::array<uint8_t, 256>& table) {
  str out;
  const int32_t n = bytes.length();
  char* o = str_fill(out, n);
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  for (int32_t i = 0; i < n; ++i) o[i] = static_cast<char>(table[in[i]]);
  return out;
}

}  // namespace

constexpr std::array<uint8_t, 16384> ulaw_compress_table =
    make_table<uint8_t, 16384>([](int32_t i) { return compress_ulaw(i - 8192); });
constexpr std::array<int16_t, 256> ulaw_expand_table =
    make_table<int16_t, 256>([](int32_t i) { return expand_ulaw(static_cast<uint8_t>(i)); });
constexpr std::array<uint8_t, 256> alaw_to_ulaw_table =
    make_table<uint8_t, 256>([](int32_t i) { return alaw_byte_to_ulaw(static_cast<uint8_t>(i)); });
constexpr std::array<uint8_t, 256> ulaw_to_alaw_table =
    make_table<uint8_t, 256>([](int32_t i) { return ulaw_byte_to_alaw(static_cast<uint8_t>(i)); });

char* str_fill(str& out, int32_t n) {
  out.construct(nullptr, n);
  return out.writable_data();
}

str ulaw_decode(const str& bytes) {
  str out;
  const int32_t n = bytes.length();
  auto* o = reinterpret_cast<int16_t*>(str_fill(out, 2 * n));
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  for (int32_t i = 0; i < n; ++i) o[i] = ulaw_expand_table[in[i]];
  return out;
}

str ulaw_encode(const str& samples) {
  str out;
  const int32_t n = samples.length() / 2;
  char* o = str_fill(out, n);
  const char* in = samples.data();
  for (int32_t i = 0; i < n; ++i) {
    int16_t s;
    __builtin_memcpy(&s, in + 2 * i, 2);
    o[i] = static_cast<char>(ulaw_of_sample(s));
  }
  return out;
}

str alaw_to_ulaw(const str& bytes) { return translate(bytes, alaw_to_ulaw_table); }
str ulaw_to_alaw(const str& bytes) { return translate(bytes, ulaw_to_alaw_table); }
