// The system's own certificates and key files: self-signed X.509 v3
// certificates over an RSA or P-256 key the system generated, and the PEM
// texts of the certificates and of their private keys (PKCS #1 for RSA,
// SEC 1 for EC) as the certificate reader takes them back.
//
// Pure functions on the caller's values; any thread may call them. The
// results hold private keys where their names say so: callers keep them
// out of logs and store them readable by the owner only.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

struct rsa_key;
struct p256_state;

// What the system's certificates are issued for and how long.
struct self_signed_request {
  str common_name;     // also the one subjectAltName dNSName
  int64_t not_before;  // seconds since 1970 UTC
  int64_t not_after;
};

// A certificate signed with sha256WithRSAEncryption by the key itself, for
// TLS servers and clients (key usage digitalSignature and keyEncipherment).
str self_signed_rsa_certificate(const rsa_key& key, const self_signed_request& request);
// A certificate signed with ecdsa-with-SHA256 by the state's sign_private,
// whose public point is 04 ‖ X ‖ Y (key usage digitalSignature).
str self_signed_ec_certificate(const p256_state& state, const str& public_point,
                               const self_signed_request& request);

// RSAPrivateKey (RFC 8017, A.1.2) of a key with its primes and CRT values.
str rsa_private_key_der(const rsa_key& key);
// ECPrivateKey (RFC 5915) on P-256: the 32-byte scalar and 04 ‖ X ‖ Y.
str ec_private_key_der(const str& scalar, const str& public_point);

// Pieces that certificates and certificate requests share.
// SubjectPublicKeyInfo of an RSA key (magnitudes, big-endian) and of a
// P-256 point 04 ‖ X ‖ Y.
str rsa_public_key_info(const str& modulus, const str& exponent);
str ec_public_key_info(const str& public_point);
// AlgorithmIdentifiers of sha256WithRSAEncryption and ecdsa-with-SHA256.
str sha256_with_rsa_algorithm();
str ecdsa_with_sha256_algorithm();
// PKCS #1 v1.5 signature over the SHA-256 digest of the data.
str rsa_sha256_signature(const rsa_key& key, const str& data);
// The subjectAltName Extension (not critical) with one dNSName per name.
str subject_alt_name_extension(const std::vector<str>& names);

// "-----BEGIN <label>-----", base64 lines of 64 characters, "-----END
// <label>-----", each line ended by LF.
str pem_encode(const char* label, const str& der);
