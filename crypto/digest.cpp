// Word-oriented digest transforms. SHA-1 and SHA-256 use the CPU's SHA
// extensions when the processor has them, the portable code otherwise.
#include "crypto/digest.h"

#include <atomic>
#include <cstring>

#include "foundation/str.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

inline uint32_t rotl32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t rotr32(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
inline uint64_t rotr64(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

inline uint32_t load_le32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}
inline void store_le32(uint8_t* p, uint32_t v) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  memcpy(p, &v, 4);
}
inline uint32_t load_be32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}
inline void store_be32(uint8_t* p, uint32_t v) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  memcpy(p, &v, 4);
}
inline uint64_t load_be64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}
inline void store_be64(uint8_t* p, uint64_t v) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  memcpy(p, &v, 8);
}

const uint8_t padding[64] = {0x80};
const char hex_digits[] = "0123456789abcdef";

const uint8_t* bytes_of(const str& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// ---- MD5 (RFC 1321) ----

#define MD5_STEP(f, a, b, c, d, x, s, t) \
  a += f(b, c, d) + (x) + (t);           \
  a = rotl32(a, s) + b;
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

void md5_transform(uint32_t state[4], const uint8_t* p, size_t blocks) {
  uint32_t a0 = state[0], b0 = state[1], c0 = state[2], d0 = state[3];
  for (; blocks; --blocks, p += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = load_le32(p + 4 * i);
    uint32_t a = a0, b = b0, c = c0, d = d0;
    MD5_STEP(MD5_F, a, b, c, d, x[0], 7, 0xd76aa478)
    MD5_STEP(MD5_F, d, a, b, c, x[1], 12, 0xe8c7b756)
    MD5_STEP(MD5_F, c, d, a, b, x[2], 17, 0x242070db)
    MD5_STEP(MD5_F, b, c, d, a, x[3], 22, 0xc1bdceee)
    MD5_STEP(MD5_F, a, b, c, d, x[4], 7, 0xf57c0faf)
    MD5_STEP(MD5_F, d, a, b, c, x[5], 12, 0x4787c62a)
    MD5_STEP(MD5_F, c, d, a, b, x[6], 17, 0xa8304613)
    MD5_STEP(MD5_F, b, c, d, a, x[7], 22, 0xfd469501)
    MD5_STEP(MD5_F, a, b, c, d, x[8], 7, 0x698098d8)
    MD5_STEP(MD5_F, d, a, b, c, x[9], 12, 0x8b44f7af)
    MD5_STEP(MD5_F, c, d, a, b, x[10], 17, 0xffff5bb1)
    MD5_STEP(MD5_F, b, c, d, a, x[11], 22, 0x895cd7be)
    MD5_STEP(MD5_F, a, b, c, d, x[12], 7, 0x6b901122)
    MD5_STEP(MD5_F, d, a, b, c, x[13], 12, 0xfd987193)
    MD5_STEP(MD5_F, c, d, a, b, x[14], 17, 0xa679438e)
    MD5_STEP(MD5_F, b, c, d, a, x[15], 22, 0x49b40821)
    MD5_STEP(MD5_G, a, b, c, d, x[1], 5, 0xf61e2562)
    MD5_STEP(MD5_G, d, a, b, c, x[6], 9, 0xc040b340)
    MD5_STEP(MD5_G, c, d, a, b, x[11], 14, 0x265e5a51)
    MD5_STEP(MD5_G, b, c, d, a, x[0], 20, 0xe9b6c7aa)
    MD5_STEP(MD5_G, a, b, c, d, x[5], 5, 0xd62f105d)
    MD5_STEP(MD5_G, d, a, b, c, x[10], 9, 0x02441453)
    MD5_STEP(MD5_G, c, d, a, b, x[15], 14, 0xd8a1e681)
    MD5_STEP(MD5_G, b, c, d, a, x[4], 20, 0xe7d3fbc8)
    MD5_STEP(MD5_G, a, b, c, d, x[9], 5, 0x21e1cde6)
    MD5_STEP(MD5_G, d, a, b, c, x[14], 9, 0xc33707d6)
    MD5_STEP(MD5_G, c, d, a, b, x[3], 14, 0xf4d50d87)
    MD5_STEP(MD5_G, b, c, d, a, x[8], 20, 0x455a14ed)
    MD5_STEP(MD5_G, a, b, c, d, x[13], 5, 0xa9e3e905)
    MD5_STEP(MD5_G, d, a, b, c, x[2], 9, 0xfcefa3f8)
    MD5_STEP(MD5_G, c, d, a, b, x[7], 14, 0x676f02d9)
    MD5_STEP(MD5_G, b, c, d, a, x[12], 20, 0x8d2a4c8a)
    MD5_STEP(MD5_H, a, b, c, d, x[5], 4, 0xfffa3942)
    MD5_STEP(MD5_H, d, a, b, c, x[8], 11, 0x8771f681)
    MD5_STEP(MD5_H, c, d, a, b, x[11], 16, 0x6d9d6122)
    MD5_STEP(MD5_H, b, c, d, a, x[14], 23, 0xfde5380c)
    MD5_STEP(MD5_H, a, b, c, d, x[1], 4, 0xa4beea44)
    MD5_STEP(MD5_H, d, a, b, c, x[4], 11, 0x4bdecfa9)
    MD5_STEP(MD5_H, c, d, a, b, x[7], 16, 0xf6bb4b60)
    MD5_STEP(MD5_H, b, c, d, a, x[10], 23, 0xbebfbc70)
    MD5_STEP(MD5_H, a, b, c, d, x[13], 4, 0x289b7ec6)
    MD5_STEP(MD5_H, d, a, b, c, x[0], 11, 0xeaa127fa)
    MD5_STEP(MD5_H, c, d, a, b, x[3], 16, 0xd4ef3085)
    MD5_STEP(MD5_H, b, c, d, a, x[6], 23, 0x04881d05)
    MD5_STEP(MD5_H, a, b, c, d, x[9], 4, 0xd9d4d039)
    MD5_STEP(MD5_H, d, a, b, c, x[12], 11, 0xe6db99e5)
    MD5_STEP(MD5_H, c, d, a, b, x[15], 16, 0x1fa27cf8)
    MD5_STEP(MD5_H, b, c, d, a, x[2], 23, 0xc4ac5665)
    MD5_STEP(MD5_I, a, b, c, d, x[0], 6, 0xf4292244)
    MD5_STEP(MD5_I, d, a, b, c, x[7], 10, 0x432aff97)
    MD5_STEP(MD5_I, c, d, a, b, x[14], 15, 0xab9423a7)
    MD5_STEP(MD5_I, b, c, d, a, x[5], 21, 0xfc93a039)
    MD5_STEP(MD5_I, a, b, c, d, x[12], 6, 0x655b59c3)
    MD5_STEP(MD5_I, d, a, b, c, x[3], 10, 0x8f0ccc92)
    MD5_STEP(MD5_I, c, d, a, b, x[10], 15, 0xffeff47d)
    MD5_STEP(MD5_I, b, c, d, a, x[1], 21, 0x85845dd1)
    MD5_STEP(MD5_I, a, b, c, d, x[8], 6, 0x6fa87e4f)
    MD5_STEP(MD5_I, d, a, b, c, x[15], 10, 0xfe2ce6e0)
    MD5_STEP(MD5_I, c, d, a, b, x[6], 15, 0xa3014314)
    MD5_STEP(MD5_I, b, c, d, a, x[13], 21, 0x4e0811a1)
    MD5_STEP(MD5_I, a, b, c, d, x[4], 6, 0xf7537e82)
    MD5_STEP(MD5_I, d, a, b, c, x[11], 10, 0xbd3af235)
    MD5_STEP(MD5_I, c, d, a, b, x[2], 15, 0x2ad7d2bb)
    MD5_STEP(MD5_I, b, c, d, a, x[9], 21, 0xeb86d391)
    a0 += a;
    b0 += b;
    c0 += c;
    d0 += d;
  }
  state[0] = a0;
  state[1] = b0;
  state[2] = c0;
  state[3] = d0;
}

// ---- MD4 (RFC 1320) ----

#define MD4_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD4_G(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))
#define MD4_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD4_STEP(f, a, b, c, d, x, s) a = rotl32(a + f(b, c, d) + (x), s);

void md4_transform(uint32_t state[4], const uint8_t* p, size_t blocks) {
  for (; blocks; --blocks, p += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = load_le32(p + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 16; i += 4) {
      MD4_STEP(MD4_F, a, b, c, d, x[i], 3)
      MD4_STEP(MD4_F, d, a, b, c, x[i + 1], 7)
      MD4_STEP(MD4_F, c, d, a, b, x[i + 2], 11)
      MD4_STEP(MD4_F, b, c, d, a, x[i + 3], 19)
    }
    for (int i = 0; i < 4; ++i) {
      MD4_STEP(MD4_G, a, b, c, d, x[i] + 0x5a827999, 3)
      MD4_STEP(MD4_G, d, a, b, c, x[i + 4] + 0x5a827999, 5)
      MD4_STEP(MD4_G, c, d, a, b, x[i + 8] + 0x5a827999, 9)
      MD4_STEP(MD4_G, b, c, d, a, x[i + 12] + 0x5a827999, 13)
    }
    static const int order[4] = {0, 2, 1, 3};
    for (int k = 0; k < 4; ++k) {
      int i = order[k];
      MD4_STEP(MD4_H, a, b, c, d, x[i] + 0x6ed9eba1, 3)
      MD4_STEP(MD4_H, d, a, b, c, x[i + 8] + 0x6ed9eba1, 9)
      MD4_STEP(MD4_H, c, d, a, b, x[i + 4] + 0x6ed9eba1, 11)
      MD4_STEP(MD4_H, b, c, d, a, x[i + 12] + 0x6ed9eba1, 15)
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
  }
}

using md_transform = void (*)(uint32_t*, const uint8_t*, size_t);

// The RFC 1321 feed shared by MD5 and MD4: fill the partial block, then
// transform whole blocks straight from the input.
void md_update(md5_context& ctx, const uint8_t* input, uint32_t length, md_transform transform) {
  if (length == 0) return;
  uint32_t index = (ctx.count[0] >> 3) & 63;
  uint32_t bits_low = length << 3;
  ctx.count[0] += bits_low;
  if (ctx.count[0] < bits_low) ctx.count[1]++;
  ctx.count[1] += length >> 29;
  uint32_t part = 64 - index;
  uint32_t i = 0;
  if (length >= part) {
    memcpy(ctx.buffer + index, input, part);
    transform(ctx.state, ctx.buffer, 1);
    i = part;
    uint32_t whole = (length - i) / 64;
    if (whole) {
      transform(ctx.state, input + i, whole);
      i += whole * 64;
    }
    index = 0;
  }
  memcpy(ctx.buffer + index, input + i, length - i);
}

void md_final(md5_context& ctx, uint8_t out[16], md_transform transform) {
  uint8_t bits[8];
  store_le32(bits, ctx.count[0]);
  store_le32(bits + 4, ctx.count[1]);
  uint32_t index = (ctx.count[0] >> 3) & 63;
  uint32_t pad = index < 56 ? 56 - index : 120 - index;
  md_update(ctx, padding, pad, transform);
  md_update(ctx, bits, 8, transform);
  for (int i = 0; i < 4; ++i) store_le32(out + 4 * i, ctx.state[i]);
  memset(&ctx, 0, sizeof ctx);
}

str hex_of(const uint8_t* digest, int n) {
  char text[128];
  for (int i = 0; i < n; ++i) {
    text[2 * i] = hex_digits[digest[i] >> 4];
    text[2 * i + 1] = hex_digits[digest[i] & 15];
  }
  return str(text, 2 * n);
}

// ---- SHA-1 (FIPS 180-4) ----

void sha1_transform_portable(uint32_t state[5], const uint8_t* p, size_t blocks) {
  for (; blocks; --blocks, p += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = load_be32(p + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
#define SHA1_W(i) (w[(i) & 15] = rotl32(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
#define SHA1_R(f, k, a, b, c, d, e, x) \
  e += rotl32(a, 5) + (f) + (k) + (x); \
  b = rotl32(b, 30);
#define SHA1_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_F2(b, c, d) ((b) ^ (c) ^ (d))
#define SHA1_F3(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
    for (int i = 0; i < 15; i += 5) {
      SHA1_R(SHA1_F1(b, c, d), 0x5a827999, a, b, c, d, e, w[i])
      SHA1_R(SHA1_F1(a, b, c), 0x5a827999, e, a, b, c, d, w[i + 1])
      SHA1_R(SHA1_F1(e, a, b), 0x5a827999, d, e, a, b, c, w[i + 2])
      SHA1_R(SHA1_F1(d, e, a), 0x5a827999, c, d, e, a, b, w[i + 3])
      SHA1_R(SHA1_F1(c, d, e), 0x5a827999, b, c, d, e, a, w[i + 4])
    }
    SHA1_R(SHA1_F1(b, c, d), 0x5a827999, a, b, c, d, e, w[15])
    SHA1_R(SHA1_F1(a, b, c), 0x5a827999, e, a, b, c, d, SHA1_W(16))
    SHA1_R(SHA1_F1(e, a, b), 0x5a827999, d, e, a, b, c, SHA1_W(17))
    SHA1_R(SHA1_F1(d, e, a), 0x5a827999, c, d, e, a, b, SHA1_W(18))
    SHA1_R(SHA1_F1(c, d, e), 0x5a827999, b, c, d, e, a, SHA1_W(19))
    for (int i = 20; i < 40; i += 5) {
      SHA1_R(SHA1_F2(b, c, d), 0x6ed9eba1, a, b, c, d, e, SHA1_W(i))
      SHA1_R(SHA1_F2(a, b, c), 0x6ed9eba1, e, a, b, c, d, SHA1_W(i + 1))
      SHA1_R(SHA1_F2(e, a, b), 0x6ed9eba1, d, e, a, b, c, SHA1_W(i + 2))
      SHA1_R(SHA1_F2(d, e, a), 0x6ed9eba1, c, d, e, a, b, SHA1_W(i + 3))
      SHA1_R(SHA1_F2(c, d, e), 0x6ed9eba1, b, c, d, e, a, SHA1_W(i + 4))
    }
    for (int i = 40; i < 60; i += 5) {
      SHA1_R(SHA1_F3(b, c, d), 0x8f1bbcdc, a, b, c, d, e, SHA1_W(i))
      SHA1_R(SHA1_F3(a, b, c), 0x8f1bbcdc, e, a, b, c, d, SHA1_W(i + 1))
      SHA1_R(SHA1_F3(e, a, b), 0x8f1bbcdc, d, e, a, b, c, SHA1_W(i + 2))
      SHA1_R(SHA1_F3(d, e, a), 0x8f1bbcdc, c, d, e, a, b, SHA1_W(i + 3))
      SHA1_R(SHA1_F3(c, d, e), 0x8f1bbcdc, b, c, d, e, a, SHA1_W(i + 4))
    }
    for (int i = 60; i < 80; i += 5) {
      SHA1_R(SHA1_F2(b, c, d), 0xca62c1d6, a, b, c, d, e, SHA1_W(i))
      SHA1_R(SHA1_F2(a, b, c), 0xca62c1d6, e, a, b, c, d, SHA1_W(i + 1))
      SHA1_R(SHA1_F2(e, a, b), 0xca62c1d6, d, e, a, b, c, SHA1_W(i + 2))
      SHA1_R(SHA1_F2(d, e, a), 0xca62c1d6, c, d, e, a, b, SHA1_W(i + 3))
      SHA1_R(SHA1_F2(c, d, e), 0xca62c1d6, b, c, d, e, a, SHA1_W(i + 4))
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
}

// ---- SHA-256 ----

const uint32_t k256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

const uint32_t sha256_initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

void sha256_transform_portable(uint32_t state[8], const uint8_t* p, size_t blocks) {
  for (; blocks; --blocks, p += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = load_be32(p + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
#define S256_ROUND(a, b, c, d, e, f, g, h, k, x)                                          \
  {                                                                                      \
    uint32_t t1 = h + (rotr32(e, 6) ^ rotr32(e, 11) ^ rotr32(e, 25)) + (g ^ (e & (f ^ g))) + \
                  (k) + (x);                                                             \
    uint32_t t2 = (rotr32(a, 2) ^ rotr32(a, 13) ^ rotr32(a, 22)) + ((a & b) | (c & (a | b))); \
    d += t1;                                                                             \
    h = t1 + t2;                                                                         \
  }
#define S256_W(i)                                                                             \
  (w[(i) & 15] += (rotr32(w[((i) + 14) & 15], 17) ^ rotr32(w[((i) + 14) & 15], 19) ^         \
                   (w[((i) + 14) & 15] >> 10)) +                                             \
                  w[((i) + 9) & 15] +                                                        \
                  (rotr32(w[((i) + 1) & 15], 7) ^ rotr32(w[((i) + 1) & 15], 18) ^ (w[((i) + 1) & 15] >> 3)))
    for (int i = 0; i < 16; i += 8) {
      S256_ROUND(a, b, c, d, e, f, g, h, k256[i], w[i])
      S256_ROUND(h, a, b, c, d, e, f, g, k256[i + 1], w[i + 1])
      S256_ROUND(g, h, a, b, c, d, e, f, k256[i + 2], w[i + 2])
      S256_ROUND(f, g, h, a, b, c, d, e, k256[i + 3], w[i + 3])
      S256_ROUND(e, f, g, h, a, b, c, d, k256[i + 4], w[i + 4])
      S256_ROUND(d, e, f, g, h, a, b, c, k256[i + 5], w[i + 5])
      S256_ROUND(c, d, e, f, g, h, a, b, k256[i + 6], w[i + 6])
      S256_ROUND(b, c, d, e, f, g, h, a, k256[i + 7], w[i + 7])
    }
    for (int i = 16; i < 64; i += 8) {
      S256_ROUND(a, b, c, d, e, f, g, h, k256[i], S256_W(i))
      S256_ROUND(h, a, b, c, d, e, f, g, k256[i + 1], S256_W(i + 1))
      S256_ROUND(g, h, a, b, c, d, e, f, k256[i + 2], S256_W(i + 2))
      S256_ROUND(f, g, h, a, b, c, d, e, k256[i + 3], S256_W(i + 3))
      S256_ROUND(e, f, g, h, a, b, c, d, k256[i + 4], S256_W(i + 4))
      S256_ROUND(d, e, f, g, h, a, b, c, k256[i + 5], S256_W(i + 5))
      S256_ROUND(c, d, e, f, g, h, a, b, k256[i + 6], S256_W(i + 6))
      S256_ROUND(b, c, d, e, f, g, h, a, k256[i + 7], S256_W(i + 7))
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

// ---- SHA-512 and SHA-384 ----

const uint64_t k512[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL};

const uint64_t sha512_initial[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                                    0xa54ff53a5f1d36f1ULL, 0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                                    0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};
const uint64_t sha384_initial[8] = {0xcbbb9d5dc1059ed8ULL, 0x629a292a367cd507ULL, 0x9159015a3070dd17ULL,
                                    0x152fecd8f70e5939ULL, 0x67332667ffc00b31ULL, 0x8eb44a8768581511ULL,
                                    0xdb0c2e0d64f98fa7ULL, 0x47b5481dbefa4fa4ULL};

void sha512_transform(uint64_t state[8], const uint8_t* p, size_t blocks) {
  for (; blocks; --blocks, p += 128) {
    uint64_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = load_be64(p + 8 * i);
    uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
#define S512_ROUND(a, b, c, d, e, f, g, h, k, x)                                              \
  {                                                                                          \
    uint64_t t1 = h + (rotr64(e, 14) ^ rotr64(e, 18) ^ rotr64(e, 41)) + (g ^ (e & (f ^ g))) + \
                  (k) + (x);                                                                 \
    uint64_t t2 = (rotr64(a, 28) ^ rotr64(a, 34) ^ rotr64(a, 39)) + ((a & b) | (c & (a | b))); \
    d += t1;                                                                                 \
    h = t1 + t2;                                                                             \
  }
#define S512_W(i)                                                                            \
  (w[(i) & 15] += (rotr64(w[((i) + 14) & 15], 19) ^ rotr64(w[((i) + 14) & 15], 61) ^        \
                   (w[((i) + 14) & 15] >> 6)) +                                             \
                  w[((i) + 9) & 15] +                                                       \
                  (rotr64(w[((i) + 1) & 15], 1) ^ rotr64(w[((i) + 1) & 15], 8) ^ (w[((i) + 1) & 15] >> 7)))
    for (int i = 0; i < 16; i += 8) {
      S512_ROUND(a, b, c, d, e, f, g, h, k512[i], w[i])
      S512_ROUND(h, a, b, c, d, e, f, g, k512[i + 1], w[i + 1])
      S512_ROUND(g, h, a, b, c, d, e, f, k512[i + 2], w[i + 2])
      S512_ROUND(f, g, h, a, b, c, d, e, k512[i + 3], w[i + 3])
      S512_ROUND(e, f, g, h, a, b, c, d, k512[i + 4], w[i + 4])
      S512_ROUND(d, e, f, g, h, a, b, c, k512[i + 5], w[i + 5])
      S512_ROUND(c, d, e, f, g, h, a, b, k512[i + 6], w[i + 6])
      S512_ROUND(b, c, d, e, f, g, h, a, k512[i + 7], w[i + 7])
    }
    for (int i = 16; i < 80; i += 8) {
      S512_ROUND(a, b, c, d, e, f, g, h, k512[i], S512_W(i))
      S512_ROUND(h, a, b, c, d, e, f, g, k512[i + 1], S512_W(i + 1))
      S512_ROUND(g, h, a, b, c, d, e, f, k512[i + 2], S512_W(i + 2))
      S512_ROUND(f, g, h, a, b, c, d, e, k512[i + 3], S512_W(i + 3))
      S512_ROUND(e, f, g, h, a, b, c, d, k512[i + 4], S512_W(i + 4))
      S512_ROUND(d, e, f, g, h, a, b, c, k512[i + 5], S512_W(i + 5))
      S512_ROUND(c, d, e, f, g, h, a, b, k512[i + 6], S512_W(i + 6))
      S512_ROUND(b, c, d, e, f, g, h, a, k512[i + 7], S512_W(i + 7))
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}


// ---- SHA extensions (x86-64) ----

#if defined(__x86_64__)

#define SHANI_TARGET __attribute__((target("sha,sse4.1,ssse3")))

SHANI_TARGET void sha256_transform_shani(uint32_t state[8], const uint8_t* p, size_t blocks) {
  const __m128i mask = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));       // DCBA
  __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));  // HGFE
  tmp = _mm_shuffle_epi32(tmp, 0xB1);                                             // CDAB
  state1 = _mm_shuffle_epi32(state1, 0x1B);                                       // EFGH
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);                               // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);                                    // CDGH
  const __m128i* k = reinterpret_cast<const __m128i*>(k256);

  for (; blocks; --blocks, p += 64) {
    const __m128i abef_save = state0, cdgh_save = state1;
    __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), mask);
    __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), mask);
    __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), mask);
    __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), mask);
    __m128i msg;
// Four rounds on the schedule words in cur.
#define S256NI_ROUNDS(g, cur)                                \
  msg = _mm_add_epi32(cur, _mm_loadu_si128(k + (g)));        \
  state1 = _mm_sha256rnds2_epu32(state1, state0, msg);       \
  msg = _mm_shuffle_epi32(msg, 0x0E);                        \
  state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
// Completes next from cur and prev (message schedule, second half).
#define S256NI_NEXT(cur, prev, next)                         \
  next = _mm_add_epi32(next, _mm_alignr_epi8(cur, prev, 4)); \
  next = _mm_sha256msg2_epu32(next, cur);
    S256NI_ROUNDS(0, m0)
    S256NI_ROUNDS(1, m1)
    m0 = _mm_sha256msg1_epu32(m0, m1);
    S256NI_ROUNDS(2, m2)
    m1 = _mm_sha256msg1_epu32(m1, m2);
    S256NI_ROUNDS(3, m3) S256NI_NEXT(m3, m2, m0) m2 = _mm_sha256msg1_epu32(m2, m3);
    S256NI_ROUNDS(4, m0) S256NI_NEXT(m0, m3, m1) m3 = _mm_sha256msg1_epu32(m3, m0);
    S256NI_ROUNDS(5, m1) S256NI_NEXT(m1, m0, m2) m0 = _mm_sha256msg1_epu32(m0, m1);
    S256NI_ROUNDS(6, m2) S256NI_NEXT(m2, m1, m3) m1 = _mm_sha256msg1_epu32(m1, m2);
    S256NI_ROUNDS(7, m3) S256NI_NEXT(m3, m2, m0) m2 = _mm_sha256msg1_epu32(m2, m3);
    S256NI_ROUNDS(8, m0) S256NI_NEXT(m0, m3, m1) m3 = _mm_sha256msg1_epu32(m3, m0);
    S256NI_ROUNDS(9, m1) S256NI_NEXT(m1, m0, m2) m0 = _mm_sha256msg1_epu32(m0, m1);
    S256NI_ROUNDS(10, m2) S256NI_NEXT(m2, m1, m3) m1 = _mm_sha256msg1_epu32(m1, m2);
    S256NI_ROUNDS(11, m3) S256NI_NEXT(m3, m2, m0) m2 = _mm_sha256msg1_epu32(m2, m3);
    S256NI_ROUNDS(12, m0) S256NI_NEXT(m0, m3, m1) m3 = _mm_sha256msg1_epu32(m3, m0);
    S256NI_ROUNDS(13, m1) S256NI_NEXT(m1, m0, m2)
    S256NI_ROUNDS(14, m2) S256NI_NEXT(m2, m1, m3)
    S256NI_ROUNDS(15, m3)
#undef S256NI_ROUNDS
#undef S256NI_NEXT
    state0 = _mm_add_epi32(state0, abef_save);
    state1 = _mm_add_epi32(state1, cdgh_save);
  }

  tmp = _mm_shuffle_epi32(state0, 0x1B);        // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);     // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);  // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);     // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}

SHANI_TARGET void sha1_transform_shani(uint32_t state[5], const uint8_t* p, size_t blocks) {
  const __m128i mask = _mm_set_epi64x(0x0001020304050607ULL, 0x08090a0b0c0d0e0fULL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  __m128i e1;

  for (; blocks; --blocks, p += 64) {
    const __m128i abcd_save = abcd, e0_save = e0;
    __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), mask);
    __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), mask);
    __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), mask);
    __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), mask);

    // Rounds 0-3.
    e0 = _mm_add_epi32(e0, m0);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
// Four rounds with function f on the words in cur; ein carries E in, eout
// saves ABCD as the next group's E.
#define S1NI_ROUNDS(f, cur, ein, eout) \
  ein = _mm_sha1nexte_epu32(ein, cur); \
  eout = abcd;                         \
  abcd = _mm_sha1rnds4_epu32(abcd, ein, f);
    S1NI_ROUNDS(0, m1, e1, e0) m0 = _mm_sha1msg1_epu32(m0, m1);
    S1NI_ROUNDS(0, m2, e0, e1) m1 = _mm_sha1msg1_epu32(m1, m2); m0 = _mm_xor_si128(m0, m2);
// Rounds 12-67: the schedule runs three groups ahead.
#define S1NI_FULL(f, cur, next, prev, prev2, ein, eout) \
  ein = _mm_sha1nexte_epu32(ein, cur);                  \
  eout = abcd;                                          \
  next = _mm_sha1msg2_epu32(next, cur);                 \
  abcd = _mm_sha1rnds4_epu32(abcd, ein, f);             \
  prev = _mm_sha1msg1_epu32(prev, cur);                 \
  prev2 = _mm_xor_si128(prev2, cur);
    S1NI_FULL(0, m3, m0, m2, m1, e1, e0)
    S1NI_FULL(0, m0, m1, m3, m2, e0, e1)
    S1NI_FULL(1, m1, m2, m0, m3, e1, e0)
    S1NI_FULL(1, m2, m3, m1, m0, e0, e1)
    S1NI_FULL(1, m3, m0, m2, m1, e1, e0)
    S1NI_FULL(1, m0, m1, m3, m2, e0, e1)
    S1NI_FULL(1, m1, m2, m0, m3, e1, e0)
    S1NI_FULL(2, m2, m3, m1, m0, e0, e1)
    S1NI_FULL(2, m3, m0, m2, m1, e1, e0)
    S1NI_FULL(2, m0, m1, m3, m2, e0, e1)
    S1NI_FULL(2, m1, m2, m0, m3, e1, e0)
    S1NI_FULL(2, m2, m3, m1, m0, e0, e1)
    S1NI_FULL(3, m3, m0, m2, m1, e1, e0)
    S1NI_FULL(3, m0, m1, m3, m2, e0, e1)
    // Rounds 68-71.
    e1 = _mm_sha1nexte_epu32(e1, m1);
    e0 = abcd;
    m2 = _mm_sha1msg2_epu32(m2, m1);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
    m3 = _mm_xor_si128(m3, m1);
    // Rounds 72-75.
    e0 = _mm_sha1nexte_epu32(e0, m2);
    e1 = abcd;
    m3 = _mm_sha1msg2_epu32(m3, m2);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 3);
    // Rounds 76-79.
    S1NI_ROUNDS(3, m3, e1, e0)
#undef S1NI_ROUNDS
#undef S1NI_FULL
    e0 = _mm_sha1nexte_epu32(e0, e0_save);
    abcd = _mm_add_epi32(abcd, abcd_save);
  }

  abcd = _mm_shuffle_epi32(abcd, 0x1B);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), abcd);
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

bool cpu_has_sha_extensions() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3 && sse41 && (b & (1u << 29));
}

#endif

// The transforms are chosen on first use rather than by a static
// initialiser, so that digests taken during other modules' start-up work.
using block_transform = void (*)(uint32_t*, const uint8_t*, size_t);

void sha1_transform_first(uint32_t* state, const uint8_t* p, size_t blocks);
void sha256_transform_first(uint32_t* state, const uint8_t* p, size_t blocks);
std::atomic<block_transform> sha1_chosen{sha1_transform_first};
std::atomic<block_transform> sha256_chosen{sha256_transform_first};

void choose_transforms(bool portable = false) {
  block_transform sha1 = sha1_transform_portable, sha256 = sha256_transform_portable;
#if defined(__x86_64__)
  if (!portable && cpu_has_sha_extensions()) {
    sha1 = sha1_transform_shani;
    sha256 = sha256_transform_shani;
  }
#endif
  sha1_chosen.store(sha1, std::memory_order_relaxed);
  sha256_chosen.store(sha256, std::memory_order_relaxed);
}

void sha1_transform_first(uint32_t* state, const uint8_t* p, size_t blocks) {
  choose_transforms();
  sha1_chosen.load(std::memory_order_relaxed)(state, p, blocks);
}

void sha256_transform_first(uint32_t* state, const uint8_t* p, size_t blocks) {
  choose_transforms();
  sha256_chosen.load(std::memory_order_relaxed)(state, p, blocks);
}

inline void sha1_transform(uint32_t* state, const uint8_t* p, size_t blocks) {
  sha1_chosen.load(std::memory_order_relaxed)(state, p, blocks);
}

inline void sha256_transform(uint32_t* state, const uint8_t* p, size_t blocks) {
  sha256_chosen.load(std::memory_order_relaxed)(state, p, blocks);
}

// Adds n bytes to a two-word byte counter.
inline void add_total(uint32_t total[2], uint64_t n) {
  uint64_t t = (static_cast<uint64_t>(total[1]) << 32 | total[0]) + n;
  total[0] = static_cast<uint32_t>(t);
  total[1] = static_cast<uint32_t>(t >> 32);
}

inline void store_be(uint8_t* p, uint32_t v) { store_be32(p, v); }
inline void store_be(uint8_t* p, uint64_t v) { store_be64(p, v); }

void sha256_blocks(uint32_t* state, const uint8_t* p, size_t blocks) { sha256_transform(state, p, blocks); }

// The SHA-2 feed shared by the 64-byte (SHA-256) and 128-byte (SHA-384,
// SHA-512) block sizes: top up the waiting block, then transform whole
// blocks straight from the input, then keep the rest.
template <typename C, typename W>
void sha2_feed(C& ctx, const uint8_t* data, int32_t length, void (*transform)(W*, const uint8_t*, size_t)) {
  constexpr uint32_t block = sizeof ctx.block;
  if (length <= 0) return;
  uint32_t n = static_cast<uint32_t>(length);
  if (ctx.fill) {
    uint32_t take = block - ctx.fill;
    if (take > n) take = n;
    memcpy(ctx.block + ctx.fill, data, take);
    ctx.fill += take;
    data += take;
    n -= take;
    if (ctx.fill < block) return;
    transform(ctx.state, ctx.block, 1);
    add_total(ctx.total, block);
    ctx.fill = 0;
  }
  if (n >= block) {
    size_t blocks = n / block;
    transform(ctx.state, data, blocks);
    add_total(ctx.total, blocks * block);
    data += blocks * block;
    n -= static_cast<uint32_t>(blocks * block);
  }
  memcpy(ctx.block, data, n);
  ctx.fill = n;
}

// Pads, appends the bit length (64 bits for 64-byte blocks, 128 for
// 128-byte blocks), writes the first words of the state and starts the
// context again from the initial values.
template <typename C, typename W>
void sha2_finish(C& ctx, uint8_t* out, int words, const W* initial,
                 void (*transform)(W*, const uint8_t*, size_t)) {
  constexpr uint32_t block = sizeof ctx.block;
  constexpr uint32_t length_at = block - 2 * sizeof(W);
  add_total(ctx.total, ctx.fill);
  ctx.block[ctx.fill++] = 0x80;
  if (ctx.fill > length_at) {
    memset(ctx.block + ctx.fill, 0, block - ctx.fill);
    transform(ctx.state, ctx.block, 1);
    ctx.fill = 0;
  }
  memset(ctx.block + ctx.fill, 0, length_at - ctx.fill);
  const uint64_t bytes = static_cast<uint64_t>(ctx.total[1]) << 32 | ctx.total[0];
  if (block == 128) store_be64(ctx.block + length_at, bytes >> 61);  // high half of the 128-bit count
  store_be64(ctx.block + block - 8, bytes << 3);
  transform(ctx.state, ctx.block, 1);
  for (int i = 0; i < words; ++i) store_be(out + sizeof(W) * i, ctx.state[i]);
  memset(&ctx, 0, sizeof ctx);
  memcpy(ctx.state, initial, sizeof ctx.state);
}

}  // namespace

void digest_force_portable(bool portable) { choose_transforms(portable); }

// ---- MD5 and MD4 ----

void md5_init(md5_context& ctx) {
  ctx.count[0] = ctx.count[1] = 0;
  ctx.state[0] = 0x67452301;
  ctx.state[1] = 0xefcdab89;
  ctx.state[2] = 0x98badcfe;
  ctx.state[3] = 0x10325476;
}

void md5_update(md5_context& ctx, const void* data, uint32_t length) {
  md_update(ctx, static_cast<const uint8_t*>(data), length, md5_transform);
}

void md5_update(md5_context& ctx, const str& data) {
  md_update(ctx, bytes_of(data), static_cast<uint32_t>(data.length()), md5_transform);
}

void md5_final(md5_context& ctx, uint8_t out[16]) { md_final(ctx, out, md5_transform); }

str md5_final_binary(md5_context& ctx) {
  uint8_t out[16];
  md5_final(ctx, out);
  return str(out, 16);
}

str md5_final_hex(md5_context& ctx) {
  uint8_t out[16];
  md5_final(ctx, out);
  return hex_of(out, 16);
}

void md4_update(md5_context& ctx, const void* data, uint32_t length) {
  md_update(ctx, static_cast<const uint8_t*>(data), length, md4_transform);
}

void md4_update(md5_context& ctx, const str& data) {
  md_update(ctx, bytes_of(data), static_cast<uint32_t>(data.length()), md4_transform);
}

str md4_final(md5_context& ctx) {
  uint8_t out[16];
  md_final(ctx, out, md4_transform);
  return str(out, 16);
}

str md5_hex(const str& message) {
  md5_context ctx;
  md5_init(ctx);
  md5_update(ctx, message);
  return md5_final_hex(ctx);
}

str md5_binary(const str& message) {
  md5_context ctx;
  md5_init(ctx);
  md5_update(ctx, message);
  return md5_final_binary(ctx);
}

str md4_binary(const str& message) {
  md5_context ctx;
  md5_init(ctx);
  md4_update(ctx, message);
  return md4_final(ctx);
}

// ---- SHA-1 ----

void sha1_init(sha1_context& ctx) {
  ctx.count[0] = ctx.count[1] = 0;
  ctx.state[0] = 0x67452301;
  ctx.state[1] = 0xefcdab89;
  ctx.state[2] = 0x98badcfe;
  ctx.state[3] = 0x10325476;
  ctx.state[4] = 0xc3d2e1f0;
}

void sha1_update(sha1_context& ctx, const uint8_t* data, uint32_t length) {
  if (length == 0) return;
  uint32_t index = (ctx.count[0] >> 3) & 63;
  uint32_t bits_low = length << 3;
  ctx.count[0] += bits_low;
  if (ctx.count[0] < bits_low) ctx.count[1]++;
  ctx.count[1] += length >> 29;
  uint32_t i = 0;
  if (index + length >= 64) {
    i = 64 - index;
    memcpy(ctx.buffer + index, data, i);
    sha1_transform(ctx.state, ctx.buffer, 1);
    uint32_t whole = (length - i) / 64;
    if (whole) {
      sha1_transform(ctx.state, data + i, whole);
      i += whole * 64;
    }
    index = 0;
  }
  memcpy(ctx.buffer + index, data + i, length - i);
}

void sha1_update(sha1_context& ctx, const str& data) {
  if (data.empty()) return;
  sha1_update(ctx, bytes_of(data), static_cast<uint32_t>(data.length()));
}

void sha1_final(sha1_context& ctx, uint8_t out[20]) {
  uint8_t bits[8];
  store_be32(bits, ctx.count[1]);
  store_be32(bits + 4, ctx.count[0]);
  uint32_t index = (ctx.count[0] >> 3) & 63;
  sha1_update(ctx, padding, index < 56 ? 56 - index : 120 - index);
  sha1_update(ctx, bits, 8);
  for (int i = 0; i < 5; ++i) store_be32(out + 4 * i, ctx.state[i]);
  memset(&ctx, 0, sizeof ctx);
}

str sha1_binary(const str& message) {
  sha1_context ctx;
  sha1_init(ctx);
  sha1_update(ctx, message);
  uint8_t out[20];
  sha1_final(ctx, out);
  return str(out, 20);
}

// ---- SHA-256 ----

void sha256_init(sha256_context& ctx) {
  ctx.fill = 0;
  ctx.total[0] = ctx.total[1] = 0;
  memcpy(ctx.state, sha256_initial, sizeof ctx.state);
}

void sha256_update(sha256_context& ctx, const uint8_t* data, int32_t length) {
  sha2_feed(ctx, data, length, sha256_blocks);
}

void sha256_update(sha256_context& ctx, const str& data) {
  if (data.empty()) return;
  sha256_update(ctx, bytes_of(data), data.length());
}

void sha256_final(sha256_context& ctx, uint8_t out[32]) { sha2_finish(ctx, out, 8, sha256_initial, sha256_blocks); }

str sha256_final(sha256_context& ctx) {
  uint8_t out[32];
  sha256_final(ctx, out);
  return str(out, 32);
}

str sha256_binary(const str& message) {
  sha256_context ctx;
  sha256_init(ctx);
  sha256_update(ctx, message);
  return sha256_final(ctx);
}

// ---- SHA-384 and SHA-512 ----

void sha512_init(sha512_context& ctx) {
  ctx.fill = 0;
  ctx.total[0] = ctx.total[1] = 0;
  memcpy(ctx.state, sha512_initial, sizeof ctx.state);
}

void sha384_init(sha512_context& ctx) {
  ctx.fill = 0;
  ctx.total[0] = ctx.total[1] = 0;
  memcpy(ctx.state, sha384_initial, sizeof ctx.state);
}

void sha512_update(sha512_context& ctx, const uint8_t* data, int32_t length) { sha2_feed(ctx, data, length, sha512_transform); }
void sha384_update(sha512_context& ctx, const uint8_t* data, int32_t length) { sha2_feed(ctx, data, length, sha512_transform); }

void sha512_update(sha512_context& ctx, const str& data) {
  if (data.empty()) return;
  sha2_feed(ctx, bytes_of(data), data.length(), sha512_transform);
}

void sha384_update(sha512_context& ctx, const str& data) {
  if (data.empty()) return;
  sha2_feed(ctx, bytes_of(data), data.length(), sha512_transform);
}

void sha512_final(sha512_context& ctx, uint8_t out[64]) { sha2_finish(ctx, out, 8, sha512_initial, sha512_transform); }
void sha384_final(sha512_context& ctx, uint8_t out[48]) { sha2_finish(ctx, out, 6, sha384_initial, sha512_transform); }

str sha512_final(sha512_context& ctx) {
  uint8_t out[64];
  sha512_final(ctx, out);
  return str(out, 64);
}

str sha384_final(sha512_context& ctx) {
  uint8_t out[48];
  sha384_final(ctx, out);
  return str(out, 48);
}

str sha512_binary(const str& message) {
  sha512_context ctx;
  sha512_init(ctx);
  sha512_update(ctx, message);
  return sha512_final(ctx);
}

str sha384_binary(const str& message) {
  sha512_context ctx;
  sha384_init(ctx);
  sha384_update(ctx, message);
  return sha384_final(ctx);
}
