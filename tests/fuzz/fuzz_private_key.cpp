// Private keys from uploads and key files: the DER reader (PKCS#1 and PKCS#8
// RSA, SEC 1 and PKCS#8 EC) never crashes, every key part it takes is a
// part of the input, and the EC key check and RSA signing with whatever was
// read neither crash nor hang.
//
// Byte 0 bit 0: sign with the RSA parts read (only for moduli up to 2048
// bits, the largest key the system makes). The rest is the key DER; its
// last 72 bytes also serve as a curve OID and a public point for the EC check.
#include <cstdint>
#include <cstdlib>

#include "crypto/certificate.h"
#include "crypto/private_key.h"
#include "crypto/rsa.h"
#include "foundation/str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  const str der(data + 1, static_cast<int32_t>(size - 1));
  certificate entry;
  entry.key_der = der;
  entry.parse_private_key();
  const int32_t n = der.length();
  for (const str* part : {&entry.key_der, &entry.ec_private, &entry.rsa_n, &entry.rsa_e,
                          &entry.rsa_d, &entry.rsa_p, &entry.rsa_q})
    if (part->length() > n) abort();

  static const str prime256v1("\x2A\x86\x48\xCE\x3D\x03\x01\x07", 8);
  const str point = n >= 64 ? der.substr_from(n - 64) : der;
  (void)ec_private_key_matches(entry.ec_private, prime256v1, point);
  (void)ec_private_key_matches(der, der.left(8), point);

  if ((data[0] & 1) && !entry.rsa_n.empty() && entry.rsa_n.length() <= 256) {
    rsa_key key;
    rsa_set_private_key(key, entry.rsa_d, entry.rsa_e, entry.rsa_n, entry.rsa_p, entry.rsa_q);
    const str signature = rsa_sign_block(key, str("handshake hash"));
    if (!signature.empty() && signature.length() < entry.rsa_n.length()) abort();
  }
  return 0;
}
