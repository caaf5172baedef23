// HMAC (RFC 2104) over MD5, SHA-1 and SHA-256, the P_hash expansion of the
// TLS PRF (RFC 2246 and RFC 5246 section 5) and the MD5 response of HTTP
// digest authentication (RFC 2617).
//
// The TLS 1.2 PRF is the first length bytes of p_sha256(secret, label+seed);
// the TLS 1.0/1.1 PRF XORs p_md5 over the first half of the secret with
// p_sha1 over the second half (halves share the middle byte of an odd
// secret). The P_hash functions return whole HMAC outputs; callers cut them.
//
// Ownership and threads: no state is held between calls; every function may
// run on any thread at the same time. Results are new strs owned by the caller.
#pragma once

#include <cstdint>

class str;

str hmac_md5(const str& key, const str& message);     // 16 bytes
str hmac_sha1(const str& key, const str& message);    // 20 bytes
str hmac_sha256(const str& key, const str& message);  // 32 bytes

// A whole number of HMAC outputs, at least length bytes; empty for 0.
str p_md5(const str& secret, const str& seed, uint32_t length);
str p_sha1(const str& secret, const str& seed, uint32_t length);
str p_sha256(const str& secret, const str& seed, uint32_t length);

// The RFC 2617 response with the MD5 algorithm, 32 lower-case hex
// characters; an empty qop gives the RFC 2069 form (nc and cnonce unused).
str digest_response(const str& nonce, const str& user, const str& realm, const str& password,
                    const str& method, const str& uri, const str& qop, const str& nc,
                    const str& cnonce);
