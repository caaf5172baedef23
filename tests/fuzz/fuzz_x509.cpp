// Certificates from outside (TLS peers, uploads, table cells): decoding,
// the name readers and the validity times never crash, and every decoded
// field is a part of the input or built from its parts.
#include <cstdint>
#include <cstdlib>

#include "crypto/certificate.h"
#include "crypto/x509.h"
#include "foundation/str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const str der(data, static_cast<int32_t>(size));
  const x509_info info = x509_decode(der);
  const int32_t n = der.length();
  for (const str* field : {&info.issuer, &info.subject, &info.extensions, &info.tbs, &info.serial,
                           &info.public_modulus, &info.public_point, &info.signature,
                           &info.signature_algorithm, &info.not_after})
    if (field->length() > n) abort();
  for (const str& name : info.names)
    if (name.length() > n) abort();
  if (info.is_ec && !info.public_modulus.empty()) abort();
  dn_common_names(info.subject);
  dn_display_name(info.issuer);
  if (certificate_first_name(der) != (info.names.empty() ? str("???") : info.names.front())) abort();
  asn1_time_to_ms(info.not_before);
  asn1_time_to_ms(info.not_after);
  const certificate entry(str("default"), der);
  if (entry.names != info.names || entry.subject != info.subject) abort();
  return 0;
}
