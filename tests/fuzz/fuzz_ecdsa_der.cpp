// ECDSA signatures from outside (TLS key exchanges, certificates): strict
// DER and the fixed 64-byte form. A signature that parses must be canonical,
// so writing its two integers back gives the same bytes; every input goes
// through the full check under a fixed key without a crash.
#include <cstdint>
#include <cstdlib>

#include "crypto/ecdsa.h"
#include "crypto/p256.h"
#include "foundation/encoding.h"
#include "foundation/str.h"

namespace {

// DER INTEGER around content bytes as they were parsed.
str integer_of(const str& content) {
  str out("\x02", 1);
  out.append_char(static_cast<char>(content.length()));
  return out + content;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 10) return 0;
  const str signature(data, static_cast<int32_t>(size));
  // The key and digest of RFC 6979 A.2.5 ("sample" with SHA-256).
  static const str public_key = hex_decode(str(
      "0460fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb6"
      "7903fe1008b8bc99a41ae9e95628bc64f2f1b20c2d7e9f5177a3c294d4462299"));
  static const str digest =
      hex_decode(str("af2bdbe1aa9b6ec1e2ade1d694f41fc71a831d0268e9891562113d8a62add1bf"));
  str r, s;
  if (ecdsa_parse_der(signature, r, s)) {
    const str body = integer_of(r) + integer_of(s);
    str again("\x30", 1);
    again.append_char(static_cast<char>(body.length()));
    again += body;
    if (again != signature) abort();
    if (r.empty() || s.empty()) abort();
  }
  p256_state state;
  const bool valid = ecdsa_verify(state, public_key, digest, signature);
  str raw_r, raw_s;
  const bool raw = ecdsa_parse_raw(signature, raw_r, raw_s);
  if (raw != (size == 64)) abort();
  const bool raw_valid = ecdsa_verify_raw(state, public_key, digest, signature);
  if (valid && raw_valid) abort();  // no input is both forms at once
  return 0;
}
