#include "crypto/sha512_crypt.h"

#include <cstring>

#include "crypto/digest.h"
#include "foundation/str.h"

namespace {

const str crypt_prefix("$6$");
const str rounds_prefix("rounds=");
const char crypt_alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

constexpr uint32_t default_rounds = 5000;
constexpr int64_t min_rounds = 1000;
constexpr int64_t max_rounds = 999999999;
constexpr int32_t max_salt = 16;

// Decimal after optional blanks, tabs and sign; values too large for the
// range saturate instead of wrapping into it.
int64_t read_rounds(const str& text) {
  const char* p = text.data();
  const char* end = p + text.length();
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int64_t v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    if (v <= max_rounds) v = v * 10 + (*p - '0');
  }
  return negative ? -v : v;
}

void feed(sha512_context& c, const uint8_t* p, int32_t n) { sha512_update(c, p, n); }

void put_group(char*& w, uint32_t v, int chars) {
  for (int i = 0; i < chars; ++i) {
    *w++ = crypt_alphabet[v & 63];
    v >>= 6;
  }
}

}  // namespace

str sha512_crypt(const str& key, const str& setting) {
  str salt_text = setting;
  if (salt_text.left(3) == crypt_prefix) salt_text = salt_text.substr_from(3);
  uint32_t rounds = default_rounds;
  bool rounds_given = false;
  if (salt_text.left(7) == rounds_prefix) {
    salt_text = salt_text.substr_from(7);
    int32_t dollar = salt_text.find_char('$');
    if (dollar >= 0) {
      int64_t n = read_rounds(salt_text.left(dollar));
      if (n >= min_rounds && n <= max_rounds) {
        rounds = static_cast<uint32_t>(n);
        rounds_given = true;
      }
      salt_text = salt_text.substr_from(dollar + 1);
    }
  }
  int32_t dollar = salt_text.find_char('$');
  if (dollar >= 0) salt_text = salt_text.left(dollar);
  const str salt = salt_text.left(max_salt);

  const uint8_t* k = reinterpret_cast<const uint8_t*>(key.data());
  const int32_t kn = key.length();
  const uint8_t* s = reinterpret_cast<const uint8_t*>(salt.data());
  const int32_t sn = salt.length();

  sha512_context c;
  uint8_t b[64], a[64];
  sha512_init(c);
  feed(c, k, kn);
  feed(c, s, sn);
  feed(c, k, kn);
  sha512_final(c, b);

  feed(c, k, kn);
  feed(c, s, sn);
  int32_t left = kn;
  for (; left > 64; left -= 64) feed(c, b, 64);
  feed(c, b, left);
  for (int32_t bits = kn; bits > 0; bits >>= 1) {
    if (bits & 1)
      feed(c, b, 64);
    else
      feed(c, k, kn);
  }
  sha512_final(c, a);

  // P: the digest of the key repeated k times, stretched to k bytes.
  uint8_t dp[64];
  for (int32_t i = 0; i < kn; ++i) feed(c, k, kn);
  sha512_final(c, dp);
  str p_bytes;
  if (kn > 0) {
    p_bytes.construct(nullptr, kn);
    uint8_t* w = reinterpret_cast<uint8_t*>(p_bytes.writable_data());
    for (int32_t i = 0; i < kn; i += 64) memcpy(w + i, dp, static_cast<size_t>(kn - i < 64 ? kn - i : 64));
  }
  const uint8_t* p = reinterpret_cast<const uint8_t*>(p_bytes.data());

  uint8_t ds[64];
  for (int i = 0; i < 16 + a[0]; ++i) feed(c, s, sn);
  sha512_final(c, ds);
  const uint8_t* sb = ds;  // the first sn (at most 16) bytes of DS

  for (uint32_t i = 0; i < rounds; ++i) {
    if (i & 1)
      feed(c, p, kn);
    else
      feed(c, a, 64);
    if (i % 3) feed(c, sb, sn);
    if (i % 7) feed(c, p, kn);
    if (i & 1)
      feed(c, a, 64);
    else
      feed(c, p, kn);
    sha512_final(c, a);
  }

  char text[3 + 7 + 10 + 1 + max_salt + 1 + 86];
  char* w = text;
  memcpy(w, "$6$", 3);
  w += 3;
  if (rounds_given) {
    memcpy(w, "rounds=", 7);
    w += 7;
    char digits[12];
    int nd = 0;
    for (uint32_t v = rounds; v; v /= 10) digits[nd++] = static_cast<char>('0' + v % 10);
    while (nd) *w++ = digits[--nd];
    *w++ = '$';
  }
  memcpy(w, salt.data(), static_cast<size_t>(sn));
  w += sn;
  *w++ = '$';
  static const uint8_t order[21][3] = {
      {0, 21, 42},  {22, 43, 1},  {44, 2, 23},  {3, 24, 45},  {25, 46, 4},  {47, 5, 26},  {6, 27, 48},
      {28, 49, 7},  {50, 8, 29},  {9, 30, 51},  {31, 52, 10}, {53, 11, 32}, {12, 33, 54}, {34, 55, 13},
      {56, 14, 35}, {15, 36, 57}, {37, 58, 16}, {59, 17, 38}, {18, 39, 60}, {40, 61, 19}, {62, 20, 41}};
  for (const auto& g : order)
    put_group(w, static_cast<uint32_t>(a[g[0]]) << 16 | static_cast<uint32_t>(a[g[1]]) << 8 | a[g[2]], 4);
  put_group(w, a[63], 2);
  memset(a, 0, sizeof a);
  memset(b, 0, sizeof b);
  memset(dp, 0, sizeof dp);
  return str(text, static_cast<int32_t>(w - text));
}
