#include "crypto/aes.h"

#include <bit>
#include <cstring>
#include <utility>

#include "crypto/byte_order.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Round tables shared by every aes object. Each *_round set holds a table
// and its three byte rotations, one per state row, so a round is four
// lookups per column.
struct aes_tables {
  uint8_t sbox[256];
  uint8_t inv_sbox[256];
  uint8_t rcon[16];
  uint32_t enc_round[4][256];  // 2s, s, s, 3s from the low byte up
  uint32_t enc_last[4][256];   // s in byte k of table k
  uint32_t dec_round[4][256];  // 14s', 9s', 13s', 11s' with s' = inv_sbox
  uint32_t dec_last[4][256];   // s' in byte k of table k
};

aes_tables tables;
// Set with the round tables; tests may clear it to exercise the table method.
bool ghash_carry_less = false;

uint8_t gf_double(uint8_t a) { return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0)); }

uint8_t gf_mul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = gf_double(a);
    b >>= 1;
  }
  return r;
}

uint32_t rotl32(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
uint8_t rotl8(uint8_t v, int n) { return static_cast<uint8_t>((v << n) | (v >> (8 - n))); }

void build_tables() {
  // Powers of the generator 3 give logarithms, and through them inverses.
  uint8_t exp_table[255];
  uint8_t log_table[256] = {};
  uint8_t x = 1;
  for (int i = 0; i < 255; ++i) {
    exp_table[i] = x;
    log_table[x] = static_cast<uint8_t>(i);
    x ^= gf_double(x);
  }
  for (int a = 0; a < 256; ++a) {
    const uint8_t inv = a ? exp_table[(255 - log_table[a]) % 255] : 0;
    const uint8_t s = static_cast<uint8_t>(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3) ^
                                           rotl8(inv, 4) ^ 0x63);
    tables.sbox[a] = s;
    tables.inv_sbox[s] = static_cast<uint8_t>(a);
  }
  tables.rcon[0] = 0;
  tables.rcon[1] = 1;
  for (int i = 2; i < 16; ++i) tables.rcon[i] = gf_double(tables.rcon[i - 1]);
  for (int a = 0; a < 256; ++a) {
    const uint8_t s = tables.sbox[a];
    const uint8_t v = tables.inv_sbox[a];
    tables.enc_round[0][a] = gf_mul(s, 2) | uint32_t{s} << 8 | uint32_t{s} << 16 |
                             uint32_t{gf_mul(s, 3)} << 24;
    tables.dec_round[0][a] = gf_mul(v, 14) | uint32_t{gf_mul(v, 9)} << 8 |
                             uint32_t{gf_mul(v, 13)} << 16 | uint32_t{gf_mul(v, 11)} << 24;
    for (int k = 1; k < 4; ++k) {
      tables.enc_round[k][a] = rotl32(tables.enc_round[k - 1][a], 8);
      tables.dec_round[k][a] = rotl32(tables.dec_round[k - 1][a], 8);
    }
    for (int k = 0; k < 4; ++k) {
      tables.enc_last[k][a] = uint32_t{s} << (8 * k);
      tables.dec_last[k][a] = uint32_t{v} << (8 * k);
    }
  }
}

// n independent blocks through the forward cipher side by side (n of 1 or
// 2): one block's rounds wait on table loads, a second fills those waits.
template <int n>
void encrypt_blocks(const uint32_t* rk, int32_t rounds, const uint8_t (*in)[16], uint8_t (*out)[16]) {
  const auto& t = tables.enc_round;
  uint32_t s[n][4];
  for (int b = 0; b < n; ++b)
    for (int c = 0; c < 4; ++c) s[b][c] = load_le32(in[b] + 4 * c) ^ rk[c];
  for (int32_t r = 1; r < rounds; ++r) {
    rk += 4;
    for (int b = 0; b < n; ++b) {
      const uint32_t s0 = s[b][0], s1 = s[b][1], s2 = s[b][2], s3 = s[b][3];
      s[b][0] = t[0][s0 & 255] ^ t[1][(s1 >> 8) & 255] ^ t[2][(s2 >> 16) & 255] ^ t[3][s3 >> 24] ^ rk[0];
      s[b][1] = t[0][s1 & 255] ^ t[1][(s2 >> 8) & 255] ^ t[2][(s3 >> 16) & 255] ^ t[3][s0 >> 24] ^ rk[1];
      s[b][2] = t[0][s2 & 255] ^ t[1][(s3 >> 8) & 255] ^ t[2][(s0 >> 16) & 255] ^ t[3][s1 >> 24] ^ rk[2];
      s[b][3] = t[0][s3 & 255] ^ t[1][(s0 >> 8) & 255] ^ t[2][(s1 >> 16) & 255] ^ t[3][s2 >> 24] ^ rk[3];
    }
  }
  rk += 4;
  const auto& l = tables.enc_last;
  for (int b = 0; b < n; ++b) {
    const uint32_t s0 = s[b][0], s1 = s[b][1], s2 = s[b][2], s3 = s[b][3];
    store_le32(out[b], l[0][s0 & 255] ^ l[1][(s1 >> 8) & 255] ^ l[2][(s2 >> 16) & 255] ^ l[3][s3 >> 24] ^ rk[0]);
    store_le32(out[b] + 4, l[0][s1 & 255] ^ l[1][(s2 >> 8) & 255] ^ l[2][(s3 >> 16) & 255] ^ l[3][s0 >> 24] ^ rk[1]);
    store_le32(out[b] + 8, l[0][s2 & 255] ^ l[1][(s3 >> 8) & 255] ^ l[2][(s0 >> 16) & 255] ^ l[3][s1 >> 24] ^ rk[2]);
    store_le32(out[b] + 12, l[0][s3 & 255] ^ l[1][(s0 >> 8) & 255] ^ l[2][(s1 >> 16) & 255] ^ l[3][s2 >> 24] ^ rk[3]);
  }
}

// One block; in and out may be the same.
void encrypt_block(const uint32_t* rk, int32_t rounds, const uint8_t* in, uint8_t* out) {
  uint8_t block[1][16];
  memcpy(block[0], in, 16);
  encrypt_blocks<1>(rk, rounds, block, block);
  memcpy(out, block[0], 16);
}

// One block through the equivalent inverse cipher.
void decrypt_block(const uint32_t* rk, int32_t rounds, const uint8_t* in, uint8_t* out) {
  const auto& t = tables.dec_round;
  uint32_t s0 = load_le32(in) ^ rk[0];
  uint32_t s1 = load_le32(in + 4) ^ rk[1];
  uint32_t s2 = load_le32(in + 8) ^ rk[2];
  uint32_t s3 = load_le32(in + 12) ^ rk[3];
  for (int32_t r = 1; r < rounds; ++r) {
    rk += 4;
    const uint32_t u0 = t[0][s0 & 255] ^ t[1][(s3 >> 8) & 255] ^ t[2][(s2 >> 16) & 255] ^
                        t[3][s1 >> 24] ^ rk[0];
    const uint32_t u1 = t[0][s1 & 255] ^ t[1][(s0 >> 8) & 255] ^ t[2][(s3 >> 16) & 255] ^
                        t[3][s2 >> 24] ^ rk[1];
    const uint32_t u2 = t[0][s2 & 255] ^ t[1][(s1 >> 8) & 255] ^ t[2][(s0 >> 16) & 255] ^
                        t[3][s3 >> 24] ^ rk[2];
    const uint32_t u3 = t[0][s3 & 255] ^ t[1][(s2 >> 8) & 255] ^ t[2][(s1 >> 16) & 255] ^
                        t[3][s0 >> 24] ^ rk[3];
    s0 = u0;
    s1 = u1;
    s2 = u2;
    s3 = u3;
  }
  rk += 4;
  const auto& l = tables.dec_last;
  store_le32(out, l[0][s0 & 255] ^ l[1][(s3 >> 8) & 255] ^ l[2][(s2 >> 16) & 255] ^ l[3][s1 >> 24] ^ rk[0]);
  store_le32(out + 4, l[0][s1 & 255] ^ l[1][(s0 >> 8) & 255] ^ l[2][(s3 >> 16) & 255] ^ l[3][s2 >> 24] ^ rk[1]);
  store_le32(out + 8, l[0][s2 & 255] ^ l[1][(s1 >> 8) & 255] ^ l[2][(s0 >> 16) & 255] ^ l[3][s3 >> 24] ^ rk[2]);
  store_le32(out + 12, l[0][s3 & 255] ^ l[1][(s2 >> 8) & 255] ^ l[2][(s1 >> 16) & 255] ^ l[3][s0 >> 24] ^ rk[3]);
}

uint32_t sub_word(uint32_t w) {
  const uint8_t* s = tables.sbox;
  return s[w & 255] | uint32_t{s[(w >> 8) & 255]} << 8 | uint32_t{s[(w >> 16) & 255]} << 16 |
         uint32_t{s[w >> 24]} << 24;
}

// InvMixColumns of one schedule word: the inverse round table undoes the
// S-box it carries when indexed through the forward S-box.
uint32_t inv_mix_word(uint32_t w) {
  const uint8_t* s = tables.sbox;
  const auto& t = tables.dec_round;
  return t[0][s[w & 255]] ^ t[1][s[(w >> 8) & 255]] ^ t[2][s[(w >> 16) & 255]] ^ t[3][s[w >> 24]];
}

void xor_block(uint8_t* out, const uint8_t* a, const uint8_t* b) {
  uint64_t x[2], y[2];
  memcpy(x, a, 16);
  memcpy(y, b, 16);
  x[0] ^= y[0];
  x[1] ^= y[1];
  memcpy(out, x, 16);
}

// Reduction of the four bits shifted out in one GHASH step (x^128 = x^7 +
// x^2 + x + 1 in GCM's reflected bit order), for the top 16 bits of Z.
const uint64_t ghash_last4[16] = {0x0000, 0x1c20, 0x3840, 0x2460, 0x7080, 0x6ca0, 0x48c0, 0x54e0,
                                  0xe100, 0xfd20, 0xd940, 0xc560, 0x9180, 0x8da0, 0xa9c0, 0xb5e0};

// Running GHASH value as big-endian halves.
struct ghash_state {
  uint64_t hi = 0;
  uint64_t lo = 0;
};

// Z = Z * x^4 + nibble * H.
inline void ghash_step(uint64_t& zh, uint64_t& zl, const uint64_t (*table)[2], unsigned nibble) {
  const unsigned rem = static_cast<unsigned>(zl & 15);
  zl = (zh << 60) | (zl >> 4);
  zh = (zh >> 4) ^ (ghash_last4[rem] << 48);
  zh ^= table[nibble][0];
  zl ^= table[nibble][1];
}

// Y = (Y xor X) * H over one 16-byte block, 4 bits at a time.
void ghash_block(ghash_state& y, const uint64_t (*table)[2], const uint8_t* block) {
  uint8_t x[16];
  store_be64(x, y.hi ^ load_be64(block));
  store_be64(x + 8, y.lo ^ load_be64(block + 8));
  unsigned nibble = x[15] & 15;
  uint64_t zh = table[nibble][0];
  uint64_t zl = table[nibble][1];
  ghash_step(zh, zl, table, x[15] >> 4);
  for (int i = 14; i >= 0; --i) {
    ghash_step(zh, zl, table, x[i] & 15);
    ghash_step(zh, zl, table, x[i] >> 4);
  }
  y.hi = zh;
  y.lo = zl;
}

void ghash_bytes_portable(ghash_state& y, const uint64_t (*table)[2], const uint8_t* p, int32_t n) {
  for (; n >= 16; n -= 16, p += 16) ghash_block(y, table, p);
  if (n > 0) {
    uint8_t last[16] = {};
    memcpy(last, p, static_cast<size_t>(n));
    ghash_block(y, table, last);
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Carry-less multiplication where the CPU has it: the 4-bit table method
// waits on a dependent table load for every nibble, this takes a handful of
// instructions per block. Operands are blocks in reversed byte order, so a
// block's big-endian halves are the high and low 64 bits.
__attribute__((target("pclmul,ssse3"))) __m128i gf128_multiply(__m128i a, __m128i b) {
  __m128i lo = _mm_clmulepi64_si128(a, b, 0x00);
  __m128i mid = _mm_xor_si128(_mm_clmulepi64_si128(a, b, 0x10), _mm_clmulepi64_si128(a, b, 0x01));
  __m128i hi = _mm_clmulepi64_si128(a, b, 0x11);
  lo = _mm_xor_si128(lo, _mm_slli_si128(mid, 8));
  hi = _mm_xor_si128(hi, _mm_srli_si128(mid, 8));
  // GCM's reflected bit order: shift the 256-bit product left by one.
  __m128i lo_carry = _mm_srli_epi32(lo, 31);
  __m128i hi_carry = _mm_srli_epi32(hi, 31);
  lo = _mm_slli_epi32(lo, 1);
  hi = _mm_slli_epi32(hi, 1);
  const __m128i cross = _mm_srli_si128(lo_carry, 12);
  hi_carry = _mm_slli_si128(hi_carry, 4);
  lo_carry = _mm_slli_si128(lo_carry, 4);
  lo = _mm_or_si128(lo, lo_carry);
  hi = _mm_or_si128(_mm_or_si128(hi, hi_carry), cross);
  // Reduction modulo x^128 + x^7 + x^2 + x + 1.
  __m128i t = _mm_xor_si128(_mm_xor_si128(_mm_slli_epi32(lo, 31), _mm_slli_epi32(lo, 30)), _mm_slli_epi32(lo, 25));
  const __m128i spill = _mm_srli_si128(t, 4);
  lo = _mm_xor_si128(lo, _mm_slli_si128(t, 12));
  __m128i u = _mm_xor_si128(_mm_xor_si128(_mm_srli_epi32(lo, 1), _mm_srli_epi32(lo, 2)), _mm_srli_epi32(lo, 7));
  u = _mm_xor_si128(u, spill);
  lo = _mm_xor_si128(lo, u);
  return _mm_xor_si128(hi, lo);
}

__attribute__((target("pclmul,ssse3"))) void ghash_bytes_clmul(ghash_state& y, const uint64_t (*table)[2],
                                                                 const uint8_t* p, int32_t n) {
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i h = _mm_set_epi64x(static_cast<int64_t>(table[8][0]), static_cast<int64_t>(table[8][1]));
  __m128i acc = _mm_set_epi64x(static_cast<int64_t>(y.hi), static_cast<int64_t>(y.lo));
  for (; n >= 16; n -= 16, p += 16) {
    const __m128i x = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
    acc = gf128_multiply(_mm_xor_si128(acc, x), h);
  }
  if (n > 0) {
    uint8_t last[16] = {};
    memcpy(last, p, static_cast<size_t>(n));
    const __m128i x = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(last)), reverse);
    acc = gf128_multiply(_mm_xor_si128(acc, x), h);
  }
  y.lo = static_cast<uint64_t>(_mm_cvtsi128_si64(acc));
  y.hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
}

bool cpu_multiplies_carry_less() {
  // The first aes may be built during static initialisation, before the
  // CPU model is filled in by its own constructor.
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
}
#else
void ghash_bytes_clmul(ghash_state& y, const uint64_t (*table)[2], const uint8_t* p, int32_t n) {
  ghash_bytes_portable(y, table, p, n);
}
bool cpu_multiplies_carry_less() { return false; }
#endif

// GHASH over bytes as whole blocks, a short last block zero-padded.
void ghash_bytes(ghash_state& y, const uint64_t (*table)[2], const uint8_t* p, int32_t n) {
  if (ghash_carry_less)
    ghash_bytes_clmul(y, table, p, n);
  else
    ghash_bytes_portable(y, table, p, n);
}

void ensure_tables() {
  // A function-local static is built once even when threads race here.
  static const bool built = (build_tables(), ghash_carry_less = cpu_multiplies_carry_less(), true);
  (void)built;
}

// Room for n bytes in a fresh str; n > 0.
uint8_t* fresh_bytes(str& s, int32_t n) {
  s.construct(nullptr, n);
  return reinterpret_cast<uint8_t*>(s.buffer->data() + s.start);
}

const uint8_t* bytes_of(const str& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

void copy_padded(uint8_t* to, int32_t size, const str& from) {
  memset(to, 0, static_cast<size_t>(size));
  const int32_t n = from.length() < size ? from.length() : size;
  if (n > 0) memcpy(to, from.data(), static_cast<size_t>(n));
}

void increment32(uint8_t* counter_block) { store_be32(counter_block + 12, load_be32(counter_block + 12) + 1); }

// XOR of n bytes of data with AES-CTR keystream from the 32-bit counter in
// the last four bytes of the counter block, which advances.
void ctr_crypt(const uint32_t* rk, int32_t rounds, uint8_t* counter_block, const uint8_t* in,
               uint8_t* out, int32_t n) {
  uint8_t ks[16];
  for (; n >= 32; n -= 32, in += 32, out += 32) {
    uint8_t counters[2][16], blocks[2][16];
    memcpy(counters[0], counter_block, 16);
    increment32(counter_block);
    memcpy(counters[1], counter_block, 16);
    increment32(counter_block);
    encrypt_blocks<2>(rk, rounds, counters, blocks);
    xor_block(out, in, blocks[0]);
    xor_block(out + 16, in + 16, blocks[1]);
  }
  for (; n >= 16; n -= 16, in += 16, out += 16) {
    encrypt_block(rk, rounds, counter_block, ks);
    increment32(counter_block);
    xor_block(out, in, ks);
  }
  if (n > 0) {
    encrypt_block(rk, rounds, counter_block, ks);
    increment32(counter_block);
    for (int32_t i = 0; i < n; ++i) out[i] = in[i] ^ ks[i];
  }
}

bool tags_equal(const uint8_t* a, const uint8_t* b) {
  // Every byte is compared whatever the earlier ones held, so the time
  // does not tell how much of a forged tag was right.
  uint8_t diff = 0;
  for (int i = 0; i < 16; ++i) diff |= static_cast<uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}

// J0 is the fixed IV, the nonce and the 32-bit count 1. Leaves E(J0), which
// masks the tag, in `mask` and the counter block at J0 + 1 for the data.
void gcm_start(const aes& a, const str& nonce, uint8_t* counter_block, uint8_t* mask) {
  memcpy(counter_block, a.chaining_value, 4);
  copy_padded(counter_block + 4, 8, nonce);
  const uint8_t one[4] = {0, 0, 0, 1};
  memcpy(counter_block + 12, one, 4);
  encrypt_block(a.round_keys, a.rounds, counter_block, mask);
  increment32(counter_block);
}

// GHASH over the additional data, the ciphertext and their bit lengths,
// masked with E(J0).
void gcm_tag(const aes& a, const str& additional, const uint8_t* cipher, int32_t n, const uint8_t* mask,
             uint8_t* tag) {
  ghash_state y;
  ghash_bytes(y, a.ghash_table, bytes_of(additional), additional.length());
  ghash_bytes(y, a.ghash_table, cipher, n);
  uint8_t lengths[16];
  store_be64(lengths, static_cast<uint64_t>(additional.length()) * 8);
  store_be64(lengths + 8, static_cast<uint64_t>(n) * 8);
  ghash_bytes(y, a.ghash_table, lengths, 16);
  store_be64(tag, y.hi);
  store_be64(tag + 8, y.lo);
  xor_block(tag, tag, mask);
}

}  // namespace

aes::aes() {
  ensure_tables();
  init(128, mode_cbc);
}

void aes::init(int32_t key_bits, uint32_t mode_number) {
  mode = mode_number;
  block_words = key_words = rounds = 0;
  if (key_bits != 128 && key_bits != 192 && key_bits != 256) return;
  static const int32_t round_counts[3] = {10, 12, 14};
  block_words = 4;
  key_words = key_bits / 32;
  rounds = round_counts[(key_words - 4) / 2];
}

void aes::set_encrypt_key(const str& key, const str& iv) {
  copy_padded(chaining_value, mode == mode_gcm ? 4 : 16, iv);
  if (rounds == 0) return;
  uint8_t key_bytes[32];
  copy_padded(key_bytes, key_words * 4, key);
  uint32_t* w = round_keys;
  for (int32_t i = 0; i < key_words; ++i) w[i] = load_le32(key_bytes + 4 * i);
  const int32_t total = 4 * (rounds + 1);
  for (int32_t i = key_words; i < total; ++i) {
    uint32_t t = w[i - 1];
    if (i % key_words == 0)
      t = sub_word(std::rotr(t, 8)) ^ tables.rcon[i / key_words];
    else if (key_words > 6 && i % key_words == 4)
      t = sub_word(t);
    w[i] = w[i - key_words] ^ t;
  }
  memset(key_bytes, 0, sizeof key_bytes);
  if (mode != mode_gcm) return;

  uint8_t h_bytes[16] = {};
  encrypt_block(round_keys, rounds, h_bytes, h_bytes);
  // Entry 8 is H itself (bit order is reflected), 4, 2 and 1 its successive
  // products with x; the rest are sums of those.
  uint64_t vh = load_be64(h_bytes);
  uint64_t vl = load_be64(h_bytes + 8);
  ghash_table[0][0] = ghash_table[0][1] = 0;
  ghash_table[8][0] = vh;
  ghash_table[8][1] = vl;
  for (int i = 4; i > 0; i >>= 1) {
    const uint64_t carry = (vl & 1) ? 0xe100000000000000ULL : 0;
    vl = (vh << 63) | (vl >> 1);
    vh = (vh >> 1) ^ carry;
    ghash_table[i][0] = vh;
    ghash_table[i][1] = vl;
  }
  for (int i = 2; i <= 8; i *= 2) {
    for (int j = 1; j < i; ++j) {
      ghash_table[i + j][0] = ghash_table[i][0] ^ ghash_table[j][0];
      ghash_table[i + j][1] = ghash_table[i][1] ^ ghash_table[j][1];
    }
  }
  memset(h_bytes, 0, sizeof h_bytes);
}

void aes::set_decrypt_key(const str& key, const str& iv) {
  set_encrypt_key(key, iv);
  if (mode != mode_cbc || rounds == 0) return;
  for (int32_t i = 4; i < 4 * rounds; ++i) round_keys[i] = inv_mix_word(round_keys[i]);
  for (int32_t i = 0, j = rounds; i < j; ++i, --j) {
    for (int k = 0; k < 4; ++k) {
      const uint32_t t = round_keys[4 * i + k];
      round_keys[4 * i + k] = round_keys[4 * j + k];
      round_keys[4 * j + k] = t;
    }
  }
}

str aes::encrypt(const str& data, const str& additional, const str& nonce) {
  str out;
  if (rounds == 0) return out;
  const int32_t n = data.length();
  if (mode == mode_cbc) {
    const int32_t whole = n & ~15;
    if (whole == 0) return out;
    uint8_t* w = fresh_bytes(out, whole);
    const uint8_t* p = bytes_of(data);
    const uint8_t* chain = chaining_value;
    for (int32_t i = 0; i < whole; i += 16) {
      xor_block(w + i, p + i, chain);
      encrypt_block(round_keys, rounds, w + i, w + i);
      chain = w + i;
    }
    memcpy(chaining_value, chain, 16);
    return out;
  }
  if (mode == mode_cfb) {
    if (n == 0) return out;
    uint8_t* w = fresh_bytes(out, n);
    const uint8_t* p = bytes_of(data);
    uint8_t k[16];
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
      encrypt_block(round_keys, rounds, chaining_value, k);
      xor_block(w + i, p + i, k);
      memcpy(chaining_value, w + i, 16);
    }
    if (i < n) {
      encrypt_block(round_keys, rounds, chaining_value, k);
      for (int32_t j = 0; i + j < n; ++j) w[i + j] = p[i + j] ^ k[j];
    }
    return out;
  }
  if (mode != mode_gcm) return out;

  uint8_t* w = fresh_bytes(out, n + 16);
  uint8_t counter_block[16], mask[16];
  gcm_start(*this, nonce, counter_block, mask);
  ctr_crypt(round_keys, rounds, counter_block, bytes_of(data), w, n);
  gcm_tag(*this, additional, w, n, mask, w + n);
  return out;
}

bool aes::decrypt(const str& data, const str& additional, const str& nonce, str& out) {
  // Built apart from `out`, which may be one of the inputs.
  str result;
  const bool ok = decrypt_into(data, additional, nonce, result);
  out = std::move(result);
  return ok;
}

bool aes::decrypt_into(const str& data, const str& additional, const str& nonce, str& out) {
  if (rounds == 0) return false;
  const int32_t n = data.length();
  if (mode == mode_cbc) {
    const int32_t whole = n & ~15;
    if (whole == 0) return true;
    uint8_t* w = fresh_bytes(out, whole);
    const uint8_t* c = bytes_of(data);
    for (int32_t i = 0; i < whole; i += 16) {
      decrypt_block(round_keys, rounds, c + i, w + i);
      xor_block(w + i, w + i, chaining_value);
      memcpy(chaining_value, c + i, 16);
    }
    return true;
  }
  if (mode == mode_cfb) {
    if (n == 0) return true;
    uint8_t* w = fresh_bytes(out, n);
    const uint8_t* c = bytes_of(data);
    uint8_t k[16];
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
      encrypt_block(round_keys, rounds, chaining_value, k);
      memcpy(chaining_value, c + i, 16);
      xor_block(w + i, c + i, k);
    }
    if (i < n) {
      encrypt_block(round_keys, rounds, chaining_value, k);
      for (int32_t j = 0; i + j < n; ++j) w[i + j] = c[i + j] ^ k[j];
    }
    return true;
  }
  if (mode != mode_gcm || n < 16) return false;

  // The tag is checked before any plaintext is made, so a forged record
  // never yields bytes.
  const int32_t m = n - 16;
  const uint8_t* c = bytes_of(data);
  uint8_t counter_block[16], mask[16], tag[16];
  gcm_start(*this, nonce, counter_block, mask);
  gcm_tag(*this, additional, c, m, mask, tag);
  if (!tags_equal(tag, c + m)) return false;
  if (m == 0) return true;
  uint8_t* w = fresh_bytes(out, m);
  ctr_crypt(round_keys, rounds, counter_block, c, w, m);
  return true;
}

void aes_use_portable_ghash(bool portable) {
  ensure_tables();
  ghash_carry_less = !portable && cpu_multiplies_carry_less();
}
