#include "crypto/rc4.h"

#include "foundation/str.h"

void rc4_set_key(rc4_state& state, const str& key) {
  state.i = state.j = 0;
  uint32_t* S = state.S;
  for (uint32_t n = 0; n < 256; ++n) S[n] = n;
  const unsigned char* k = reinterpret_cast<const unsigned char*>(key.data());
  const uint32_t klen = static_cast<uint32_t>(key.length());
  uint32_t p = 0, a = 0;
  for (uint32_t n = 0; n < 256; ++n) {
    // An empty key reads as the single byte 0.
    a = (a + S[n] + (klen ? k[p] : 0u)) & 255;
    uint32_t t = S[n];
    S[n] = S[a];
    S[a] = t;
    if (++p >= klen) p = 0;
  }
}

str rc4_crypt(rc4_state& state, const str& data) {
  const int32_t n = data.length();
  if (n == 0) return str();
  str out;
  out.construct(data.data(), n);
  unsigned char* w = reinterpret_cast<unsigned char*>(out.writable_data());
  uint32_t* S = state.S;
  uint32_t i = state.i, j = state.j;
  for (int32_t x = 0; x < n; ++x) {
    i = (i + 1) & 255;
    uint32_t si = S[i];
    j = (j + si) & 255;
    uint32_t sj = S[j];
    S[i] = sj;
    S[j] = si;
    w[x] ^= static_cast<unsigned char>(S[(si + sj) & 255]);
  }
  state.i = i;
  state.j = j;
  return out;
}
