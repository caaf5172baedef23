// The signature check of the Server Key Exchange and Certificate Verify
// messages, with the signer's public key taken from the input as a peer's
// certificate would carry it. Whatever the bytes: no crash or hang, -1
// exactly when the key of the chosen kind is missing, and a signature that
// checks out over the data never checks out over other data.
//
// Byte 0: bits 0-1 the algorithm (0 for the TLS 1.0 forms, 0x0401, 0x0403,
// 0x0203), bit 2 an EC signer. Then a 2-byte length and the key (RSA: a
// 1-byte exponent length, the exponent and the modulus; EC: the point), a
// 2-byte length and the signed data; the rest is the signature.
#include <cstdint>
#include <cstdlib>

#include "crypto/certificate.h"
#include "crypto/tls.h"
#include "foundation/str.h"

namespace {

// The next field with a 2-byte big-endian length; false when it does not fit.
bool take_field(const uint8_t*& p, const uint8_t* end, str& out) {
  if (end - p < 2) return false;
  const size_t n = static_cast<size_t>(p[0]) << 8 | p[1];
  p += 2;
  if (static_cast<size_t>(end - p) < n) return false;
  out = str(p, static_cast<int32_t>(n));
  p += n;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static const uint32_t algorithms[] = {0, 0x0401, 0x0403, 0x0203};
  const uint32_t algorithm = algorithms[data[0] & 3];
  const uint8_t* p = data + 1;
  const uint8_t* end = data + size;
  str key, signed_data;
  if (!take_field(p, end, key) || !take_field(p, end, signed_data)) return 0;
  const str signature(p, static_cast<int32_t>(end - p));

  certificate signer;
  signer.is_ec = (data[0] & 4) != 0;
  if (signer.is_ec) {
    signer.public_point = key;
  } else if (key.length() > 0) {
    const int32_t e_len = key.at(0) < key.length() ? key.at(0) : key.length() - 1;
    signer.public_exponent = key.substr(1, e_len);
    signer.public_modulus = key.substr_from(1 + e_len);
  }

  const int32_t verdict = check_handshake_signature(signer, algorithm, signed_data, signature);
  if (verdict < -1 || verdict > 1) abort();
  const bool rsa = algorithm == 0x0401 || (algorithm == 0 && !signer.is_ec);
  const bool missing = rsa ? signer.public_modulus.empty() || signer.public_exponent.empty()
                           : signer.public_point.empty();
  if ((verdict == -1) != missing) abort();
  if (verdict == 1 &&
      check_handshake_signature(signer, algorithm, signed_data + str("x"), signature) != 0)
    abort();
  return 0;
}
