// ECDH key agreement and ECDSA signatures on P-256, as the TLS handshake and
// the certificate chain check use them: an ephemeral key pair per
// handshake, public points in the 65-byte uncompressed form 04 ‖ X ‖ Y, the
// shared secret as the 32-byte X coordinate, and signatures over digests
// the callers compute, as DER ECDSA-Sig-Value (SEQUENCE of INTEGER r, s) or
// as the 64-byte fixed form r ‖ s.
//
// Every operation works on a p256_state owned by the caller (one TLS
// connection, or a temporary for one check) on the thread that runs it; the
// only shared services are the secure random source and the log. Scalar
// multiplications and the nonce inversion are constant-time in the secret
// scalars. Refusals are an empty str or false.
#pragma once

#include "foundation/str.h"

struct p256_state;

// Loads the curve into the state, draws a new ecdh_private from the secure
// random source and computes ecdh_public. Always true.
bool ecdh_generate_key(p256_state& state);
// 04 ‖ X ‖ Y of ecdh_public, 65 bytes.
str ecdh_public_key(const p256_state& state);
// X of ecdh_private × the peer's 65-byte point, always 32 bytes. Empty (and
// one log line) when the point is not 65 bytes, has a coordinate of p or
// more, or does not lie on the curve.
str ecdh_shared_secret(const p256_state& state, const str& peer_point);

// Signs a digest with sign_private and a fresh random nonce; r and s are
// big-endian without leading zero bytes. Needs a loaded curve.
void ecdsa_sign(const p256_state& state, const str& digest, str& r, str& s);
// The same with a given nonce (reduced modulo n); false, r and s unchanged,
// when the nonce gives a zero k, r or s. For known-answer tests.
bool ecdsa_sign_with_nonce(const p256_state& state, const str& digest, const str& nonce, str& r,
                           str& s);
// DER ECDSA-Sig-Value of ecdsa_sign.
str ecdsa_sign_der(const p256_state& state, const str& digest);

// Strict DER: a SEQUENCE of exactly two INTEGERs with short-form minimal
// lengths, minimal non-negative integers and no trailing bytes. r and s get
// the INTEGERs' content bytes; on false they are unchanged.
bool ecdsa_parse_der(const str& signature, str& r, str& s);
// Exactly 64 bytes: r (32 bytes) then s (32 bytes); on false r and s are unchanged.
bool ecdsa_parse_raw(const str& signature, str& r, str& s);

// Whether a DER signature (ecdsa_verify) or a 64-byte r ‖ s signature
// (ecdsa_verify_raw) is valid for the digest under the 65-byte encoded
// public key; r and s must lie in 1..n−1. Loads the curve into the state and
// changes nothing else, so a fresh state serves. The final comparison is
// logged at category TLS, level 8.
bool ecdsa_verify(p256_state& state, const str& public_key, const str& digest,
                  const str& signature);
bool ecdsa_verify_raw(p256_state& state, const str& public_key, const str& digest,
                      const str& signature);
