#include "crypto/private_key.h"

#include <cstring>

#include "crypto/certificate.h"
#include "crypto/der.h"
#include "crypto/p256_fast.h"
#include "foundation/log.h"

namespace {

const str version_0("\x00", 1);
const str version_1("\x01", 1);
// rsaEncryption with NULL parameters, as the content of an AlgorithmIdentifier.
const str rsa_encryption_id("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01\x05\x00", 13);
const str oid_ec_public_key("\x2A\x86\x48\xCE\x3D\x02\x01", 7);
const str oid_prime256v1("\x2A\x86\x48\xCE\x3D\x03\x01\x07", 8);

void log_tls(int level, const str& text) {
  if (should_log(log_cat_tls, level)) log_add_message_global(log_cat_tls, level, 0, text, empty_str);
}

bool is_ec_algorithm(str algorithm) { return der_take(algorithm, der_oid) == oid_ec_public_key; }

}  // namespace

void certificate::parse_private_key() {
  // A PKCS#8 wrapper leads to its inner key, which is read in turn; every
  // round works on a shorter key, so nesting cannot loop.
  while (!key_der.empty()) {
    str key = key_der;
    str body = der_take(key, der_sequence);
    const str version = der_take(body, der_integer);
    if (version == version_1) {
      ec_private = der_take(body, der_octet_string);
      return;
    }
    if (version != version_0) {
      log_tls(5, str("Cannot read private RSA key"));
      return;
    }
    if (body.at(0) != der_sequence) {
      rsa_n = der_take(body, der_integer).trim_left_char('\0');
      rsa_e = der_take(body, der_integer).trim_left_char('\0');
      rsa_d = der_take(body, der_integer).trim_left_char('\0');
      rsa_p = der_take(body, der_integer).trim_left_char('\0');
      rsa_q = der_take(body, der_integer).trim_left_char('\0');
      return;
    }
    const str algorithm = der_take(body, der_sequence);
    if (should_log(log_cat_tls, 9))
      log_tls(9, str::format("Private key algorithm %x", fmt_str(algorithm)));
    key_der = der_take(body, der_octet_string);
    if (algorithm != rsa_encryption_id && !is_ec_algorithm(algorithm)) return;
  }
}

bool ec_private_key_matches(const str& private_octets, const str& curve, const str& public_point) {
  if (curve != oid_prime256v1 || public_point.length() != 64) return false;
  const str scalar_bytes = private_octets.trim_left_char('\0');
  if (scalar_bytes.empty() || scalar_bytes.length() > 32) return false;
  uint8_t bytes[32] = {};
  memcpy(bytes + 32 - scalar_bytes.length(), scalar_bytes.data(),
         static_cast<size_t>(scalar_bytes.length()));
  p256_scalar k;
  p256_scalar_from_bytes(k, bytes);
  memset(bytes, 0, sizeof bytes);
  if (!p256_scalar_below_order(k)) return false;
  p256_jac product;
  p256_mul_base_secret(product, k);
  memset(&k, 0, sizeof k);
  p256_fe x, y;
  if (!p256_jac_to_affine(x, y, product)) return false;
  uint8_t point[64];
  p256_fe_from_mont(x, x);
  p256_fe_from_mont(y, y);
  p256_fe_to_bytes(point, x);
  p256_fe_to_bytes(point + 32, y);
  return memcmp(point, public_point.data(), 64) == 0;
}
