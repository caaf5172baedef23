#include "crypto/aes_ctr.h"

#include <immintrin.h>

#include <bit>
#include <cstring>

#include "crypto/byte_order.h"

namespace {

uint8_t cm_sbox[256];
// Round table k gives the MixColumns column of an S-box output in row k:
// table 0 holds 2s, s, s, 3s from the low byte up, the others rotate it.
uint32_t cm_round[4][256];

// Rows of the FIPS 197 affine transformation: bit i of the output is the
// parity of the inverse masked by row i, then the constant is added.
const uint8_t affine_rows[8] = {0xf1, 0xe3, 0xc7, 0x8f, 0x1f, 0x3e, 0x7c, 0xf8};
constexpr uint8_t affine_constant = 0x63;

uint8_t times2(uint8_t a) { return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0)); }

uint8_t gf_multiply(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  for (; b; b >>= 1, a = times2(a))
    if (b & 1) r ^= a;
  return r;
}

void build_once() {
  uint8_t inverse[256] = {};
  for (int a = 1; a < 256; ++a)
    for (int b = 1; b < 256; ++b)
      if (gf_multiply(static_cast<uint8_t>(a), static_cast<uint8_t>(b)) == 1) {
        inverse[a] = static_cast<uint8_t>(b);
        break;
      }
  for (int a = 0; a < 256; ++a) {
    uint8_t s = 0;
    for (int bit = 0; bit < 8; ++bit)
      s |= static_cast<uint8_t>((std::popcount(static_cast<unsigned>(inverse[a] & affine_rows[bit])) & 1) << bit);
    cm_sbox[a] = s ^ affine_constant;
  }
  for (int a = 0; a < 256; ++a) {
    const uint32_t s = cm_sbox[a];
    const uint32_t s2 = times2(static_cast<uint8_t>(s));
    const uint32_t s3 = s2 ^ s;
    cm_round[0][a] = s2 | s << 8 | s << 16 | s3 << 24;
    cm_round[1][a] = s3 | s2 << 8 | s << 16 | s << 24;
    cm_round[2][a] = s | s3 << 8 | s2 << 16 | s << 24;
    cm_round[3][a] = s | s << 8 | s3 << 16 | s2 << 24;
  }
}

void copy_padded16(uint8_t* to, const str& from) {
  memset(to, 0, 16);
  const int32_t n = from.length() < 16 ? from.length() : 16;
  if (n > 0) memcpy(to, from.data(), static_cast<size_t>(n));
}

void expand_key(aes_cm& cm, const uint8_t* key) {
  memcpy(cm.round_keys[0], key, 16);
  uint8_t rcon = 1;
  for (int r = 1; r <= 10; ++r) {
    const uint8_t* prev = cm.round_keys[r - 1];
    uint8_t* next = cm.round_keys[r];
    // RotWord, SubWord and the round constant on the previous key's last word.
    next[0] = prev[0] ^ cm_sbox[prev[13]] ^ rcon;
    next[1] = prev[1] ^ cm_sbox[prev[14]];
    next[2] = prev[2] ^ cm_sbox[prev[15]];
    next[3] = prev[3] ^ cm_sbox[prev[12]];
    for (int i = 4; i < 16; ++i) next[i] = prev[i] ^ next[i - 4];
    rcon = times2(rcon);
  }
}

// Encrypts n blocks side by side (n of 1 or 2): the rounds of one block
// wait on table loads, and a second independent block fills those waits.
template <int n>
void encrypt_blocks(const aes_cm& cm, const uint8_t (*in)[16], uint8_t (*out)[16]) {
  const auto& t = cm_round;
  const uint8_t* rk = cm.round_keys[0];
  uint32_t s[n][4];
  for (int b = 0; b < n; ++b)
    for (int c = 0; c < 4; ++c) s[b][c] = load_le32(in[b] + 4 * c) ^ load_le32(rk + 4 * c);
  for (int r = 1; r < 10; ++r) {
    rk = cm.round_keys[r];
    const uint32_t k0 = load_le32(rk), k1 = load_le32(rk + 4), k2 = load_le32(rk + 8), k3 = load_le32(rk + 12);
    for (int b = 0; b < n; ++b) {
      // Column j takes the state bytes on its shifted diagonal: 4j, 4j + 5,
      // 4j + 10, 4j + 15 (modulo 16).
      const uint32_t s0 = s[b][0], s1 = s[b][1], s2 = s[b][2], s3 = s[b][3];
      s[b][0] = t[0][s0 & 255] ^ t[1][(s1 >> 8) & 255] ^ t[2][(s2 >> 16) & 255] ^ t[3][s3 >> 24] ^ k0;
      s[b][1] = t[0][s1 & 255] ^ t[1][(s2 >> 8) & 255] ^ t[2][(s3 >> 16) & 255] ^ t[3][s0 >> 24] ^ k1;
      s[b][2] = t[0][s2 & 255] ^ t[1][(s3 >> 8) & 255] ^ t[2][(s0 >> 16) & 255] ^ t[3][s1 >> 24] ^ k2;
      s[b][3] = t[0][s3 & 255] ^ t[1][(s0 >> 8) & 255] ^ t[2][(s1 >> 16) & 255] ^ t[3][s2 >> 24] ^ k3;
    }
  }
  rk = cm.round_keys[10];
  for (int b = 0; b < n; ++b) {
    uint8_t state[16];
    for (int c = 0; c < 4; ++c) store_le32(state + 4 * c, s[b][c]);
    // SubBytes and ShiftRows: output byte i comes from state byte 5i mod 16.
    for (int i = 0; i < 16; ++i) out[b][i] = cm_sbox[state[(i * 5) & 15]] ^ rk[i];
  }
}

void step_counter(aes_cm& cm) {
  if (++cm.counter[15] == 0) ++cm.counter[14];
}

void xor16(uint8_t* out, const uint8_t* in, const uint8_t* key) {
  uint64_t x[2], k[2];
  memcpy(x, in, 16);
  memcpy(k, key, 16);
  x[0] ^= k[0];
  x[1] ^= k[1];
  memcpy(out, x, 16);
}

bool cpu_has_aes() { return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse2"); }

bool cm_use_aes_instructions = cpu_has_aes();

uint16_t block_counter(const aes_cm& cm) { return static_cast<uint16_t>(cm.counter[14] << 8 | cm.counter[15]); }

void set_block_counter(aes_cm& cm, uint16_t n) {
  cm.counter[14] = static_cast<uint8_t>(n >> 8);
  cm.counter[15] = static_cast<uint8_t>(n);
}

// The AES instructions take four counter blocks at once: each round's
// latency is hidden behind the three other blocks.
__attribute__((target("aes,sse2"))) void xor_keystream_aes_ni(aes_cm& cm, uint8_t* p, int32_t n) {
  __m128i rk[11];
  for (int r = 0; r < 11; ++r) rk[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cm.round_keys[r]));
  uint8_t block[16];
  memcpy(block, cm.counter, 16);
  uint16_t counter = block_counter(cm);
  auto counter_block = [&](uint16_t c) {
    block[14] = static_cast<uint8_t>(c >> 8);
    block[15] = static_cast<uint8_t>(c);
    return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)), rk[0]);
  };
  __m128i last = _mm_setzero_si128();
  int32_t i = 0;
  for (; n - i >= 64; i += 64, counter = static_cast<uint16_t>(counter + 4)) {
    __m128i b0 = counter_block(counter), b1 = counter_block(static_cast<uint16_t>(counter + 1));
    __m128i b2 = counter_block(static_cast<uint16_t>(counter + 2)), b3 = counter_block(static_cast<uint16_t>(counter + 3));
    for (int r = 1; r < 10; ++r) {
      b0 = _mm_aesenc_si128(b0, rk[r]);
      b1 = _mm_aesenc_si128(b1, rk[r]);
      b2 = _mm_aesenc_si128(b2, rk[r]);
      b3 = _mm_aesenc_si128(b3, rk[r]);
    }
    b0 = _mm_aesenclast_si128(b0, rk[10]);
    b1 = _mm_aesenclast_si128(b1, rk[10]);
    b2 = _mm_aesenclast_si128(b2, rk[10]);
    b3 = _mm_aesenclast_si128(b3, rk[10]);
    __m128i* d = reinterpret_cast<__m128i*>(p + i);
    _mm_storeu_si128(d, _mm_xor_si128(_mm_loadu_si128(d), b0));
    _mm_storeu_si128(d + 1, _mm_xor_si128(_mm_loadu_si128(d + 1), b1));
    _mm_storeu_si128(d + 2, _mm_xor_si128(_mm_loadu_si128(d + 2), b2));
    _mm_storeu_si128(d + 3, _mm_xor_si128(_mm_loadu_si128(d + 3), b3));
    last = b3;
  }
  for (; i < n; i += 16, counter = static_cast<uint16_t>(counter + 1)) {
    __m128i b = counter_block(counter);
    for (int r = 1; r < 10; ++r) b = _mm_aesenc_si128(b, rk[r]);
    b = _mm_aesenclast_si128(b, rk[10]);
    last = b;
    if (n - i >= 16) {
      __m128i* d = reinterpret_cast<__m128i*>(p + i);
      _mm_storeu_si128(d, _mm_xor_si128(_mm_loadu_si128(d), b));
    } else {
      uint8_t k[16];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(k), b);
      for (int32_t j = 0; i + j < n; ++j) p[i + j] ^= k[j];
    }
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cm.keystream), last);
  set_block_counter(cm, counter);
}

void xor_keystream_tables(aes_cm& cm, uint8_t* p, int32_t n) {
  int32_t i = 0;
  for (; n - i >= 32; i += 32) {
    uint8_t counters[2][16], blocks[2][16];
    memcpy(counters[0], cm.counter, 16);
    step_counter(cm);
    memcpy(counters[1], cm.counter, 16);
    step_counter(cm);
    encrypt_blocks<2>(cm, counters, blocks);
    xor16(p + i, p + i, blocks[0]);
    xor16(p + i + 16, p + i + 16, blocks[1]);
    memcpy(cm.keystream, blocks[1], 16);
  }
  for (; n - i >= 16; i += 16) {
    encrypt_blocks<1>(cm, &cm.counter, &cm.keystream);
    step_counter(cm);
    xor16(p + i, p + i, cm.keystream);
  }
  if (i < n) {
    encrypt_blocks<1>(cm, &cm.counter, &cm.keystream);
    step_counter(cm);
    for (int32_t j = 0; i < n; ++i, ++j) p[i] ^= cm.keystream[j];
  }
}

}  // namespace

void aes_cm_force_portable(bool portable) { cm_use_aes_instructions = !portable && cpu_has_aes(); }

void aes_cm_xor(aes_cm& cm, uint8_t* data, int32_t n) {
  cm.position = 0;
  if (n <= 0) return;
  if (cm_use_aes_instructions)
    xor_keystream_aes_ni(cm, data, n);
  else
    xor_keystream_tables(cm, data, n);
}

void aes_cm_build_tables() {
  // Built once even when several threads ask; later calls find them there.
  static const bool built = (build_once(), true);
  (void)built;
}

void aes_cm_set_key(aes_cm& cm, const str& key, const str& salt) {
  aes_cm_build_tables();
  cm.salt = salt;
  cm.key = key;
  copy_padded16(cm.counter, salt);
  cm.counter[14] = cm.counter[15] = 0;
  uint8_t key_bytes[16];
  copy_padded16(key_bytes, key);
  expand_key(cm, key_bytes);
  memset(key_bytes, 0, sizeof key_bytes);
  cm.position = 0;
}

void aes_cm_next_block(aes_cm& cm) {
  encrypt_blocks<1>(cm, &cm.counter, &cm.keystream);
  cm.position = 16;
  step_counter(cm);
}

str aes_cm_crypt(aes_cm& cm, const str& data) {
  const int32_t n = data.length();
  str out;
  if (n == 0) {
    cm.position = 0;
    return out;
  }
  out.construct(data.data(), n);
  aes_cm_xor(cm, reinterpret_cast<uint8_t*>(out.buffer->data() + out.start), n);
  return out;
}

namespace {

str derive(aes_cm& cm, const uint8_t* salt, uint8_t label, int32_t length) {
  memcpy(cm.counter, salt, 16);
  cm.counter[7] ^= label;
  cm.position = 0;
  return aes_cm_crypt(cm, str::str_repeat(0, length));
}

void derive_keys(srtp_session_keys& keys, const str& master_salt, uint8_t first_label) {
  uint8_t salt[16];
  copy_padded16(salt, master_salt);
  salt[14] = salt[15] = 0;
  keys.session_key = derive(keys.cm, salt, first_label, 16);
  keys.session_salt = derive(keys.cm, salt, static_cast<uint8_t>(first_label + 2), 16);
  keys.session_auth_key = derive(keys.cm, salt, static_cast<uint8_t>(first_label + 1), 20);
  aes_cm_set_key(keys.cm, keys.session_key, keys.session_salt);
}

}  // namespace

void srtp_derive_keys(srtp_session_keys& keys, const str& master_salt) { derive_keys(keys, master_salt, 0); }

void srtcp_derive_keys(srtp_session_keys& keys, const str& master_salt) { derive_keys(keys, master_salt, 3); }
