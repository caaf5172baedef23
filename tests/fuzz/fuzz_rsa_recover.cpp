// The signature check's public operation and the big-integer arithmetic under
// it, on byte strings as a certificate can carry them: no crash or hang, the
// size limits hold, and the arithmetic keeps its identities (a = q*b + r,
// the inverse is an inverse, the power agrees with repeated multiplication).
//
// Input: one byte with the exponent length (low 2 bits) and the split of the
// rest between modulus and signature; then exponent, modulus, signature.
#include <cstdint>
#include <cstdlib>

#include "crypto/big_int.h"
#include "crypto/rsa.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1200) return 0;
  const int e_len = data[0] & 3;
  const int rest = static_cast<int>(size) - 1 - e_len;
  if (rest < 0) return 0;
  const int m_len = rest * (data[0] >> 2) / 63;
  const str exponent(data + 1, e_len);
  const str modulus(data + 1 + e_len, m_len);
  const str signature(data + 1 + e_len + m_len, rest - m_len);

  const str block = rsa_recover_block(exponent, modulus, signature, false);
  if (modulus.length() > 512 || signature.empty()) {
    if (!block.empty()) abort();
  }
  if (!block.empty() && block.at(0) == 0) abort();

  const big_int e = big_int::from_bytes(exponent), m = big_int::from_bytes(modulus);
  const big_int s = big_int::from_bytes(signature);
  if (!m.is_zero()) {
    const big_int r = s % m;
    if (r.negative || r >= m || (s / m) * m + r != s) abort();
    if ((s.negate() / m).negate() != s / m) abort();
    if (!block.empty() && big_int::from_bytes(block) >= m && m != 1) abort();
    // The power with a small exponent equals repeated multiplication.
    const int small = e.to_int() & 7;
    big_int expected = big_int_one % m;
    for (int i = 0; i < small; ++i) expected = (expected * s) % m;
    if (small > 0 && mod_exp(s, big_int(small), m) != expected) abort();
  }
  if (modulus.length() <= 64 && !m.is_zero()) {
    const big_int inverse = mod_inverse(s, m);
    if (!inverse.is_zero() && ((inverse % m) * (s % m)) % m != big_int_one % m) abort();
  }
  if (big_int::from_bytes(s.to_bytes(modulus.length())) != s) abort();
  if (((s << e_len) >> e_len) != s) abort();
  return 0;
}
