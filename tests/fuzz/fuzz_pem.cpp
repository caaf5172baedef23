// PEM texts from uploads and configuration: the certificate text and the
// key text (the input split at its first zero byte) go through the entry
// reader, which must never crash and keeps its invariants: the chain holds
// one block per certificate block found, and an accepted RSA key has the
// certificate's modulus.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "crypto/certificate.h"
#include "foundation/str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const void* zero = memchr(data, 0, size);
  const size_t split = zero ? static_cast<const uint8_t*>(zero) - data : size;
  const str cert_text(data, static_cast<int32_t>(split));
  const str key_text = split < size ? str(data + split + 1, static_cast<int32_t>(size - split - 1)) : str();
  const size_t blocks =
      pem_blocks(cert_text, str("BEGIN CERTIFICATE"), str("END CERTIFICATE")).size();
  certificate entry;
  const bool ok = parse_certificate_pem(entry, str(""), cert_text, key_text);
  if (entry.chain.size() != blocks) abort();
  if (ok && !key_text.empty() && entry.public_modulus != entry.rsa_n) abort();
  if (ok && !entry.chain.empty() && entry.key_algorithm.empty()) abort();
  return 0;
}
