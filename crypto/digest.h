// Message digests: MD4, MD5, SHA-1, SHA-256, SHA-384 and SHA-512.
//
// Every digest exists as a one-shot function over a whole str, returning the
// raw digest bytes (MD5 also as lower-case hex), and as a streaming context
// that is initialised, fed any number of times and finished. HMAC, the TLS
// PRF, the HTTP digest response, SHA-512 crypt, RSA signatures, the TLS
// handshake and certificate checks are built on these.
//
// Ownership and threads: a context is a plain record owned by its caller
// (usually a local) and used by one thread at a time. The functions keep no
// state between calls and may run on any thread at the same time.
//
// After finishing, an MD5, MD4 or SHA-1 context is consumed and must be
// initialised again; a SHA-256, SHA-384 or SHA-512 context is initialised
// again by its finish and is ready for the next message.
#pragma once

#include <cstdint>

class str;

// MD5 and MD4 share the context and the initial state (md5_init).
struct md5_context {
  uint32_t state[4];   // chaining words A, B, C, D
  uint32_t count[2];   // message bits, low word first
  uint8_t buffer[64];  // bytes of the current incomplete block
};

struct sha1_context {
  uint32_t count[2];  // message bits, low word first
  uint32_t state[5];
  uint8_t buffer[64];
};

struct sha256_context {
  uint32_t fill;      // bytes waiting in block (0..63)
  uint32_t total[2];  // bytes fed so far, low word first
  uint32_t state[8];
  uint8_t block[64];
};

// SHA-512 and SHA-384.
struct sha512_context {
  uint32_t fill;      // bytes waiting in block (0..127)
  uint32_t total[2];  // bytes fed so far, low word first
  uint64_t state[8];
  uint8_t block[128];
};

// One-shot digests of a whole message.
str md5_hex(const str& message);  // 32 lower-case hex characters
str md5_binary(const str& message);
str md4_binary(const str& message);
str sha1_binary(const str& message);
str sha256_binary(const str& message);
str sha384_binary(const str& message);
str sha512_binary(const str& message);

// MD5 and MD4 streaming.
void md5_init(md5_context& ctx);
void md5_update(md5_context& ctx, const str& data);
void md5_update(md5_context& ctx, const void* data, uint32_t length);
str md5_final_hex(md5_context& ctx);
str md5_final_binary(md5_context& ctx);
void md5_final(md5_context& ctx, uint8_t out[16]);
void md4_update(md5_context& ctx, const str& data);
void md4_update(md5_context& ctx, const void* data, uint32_t length);
str md4_final(md5_context& ctx);

// SHA-1 streaming.
void sha1_init(sha1_context& ctx);
void sha1_update(sha1_context& ctx, const uint8_t* data, uint32_t length);
void sha1_update(sha1_context& ctx, const str& data);
void sha1_final(sha1_context& ctx, uint8_t out[20]);

// SHA-256 streaming; finishing initialises the context again.
void sha256_init(sha256_context& ctx);
void sha256_update(sha256_context& ctx, const uint8_t* data, int32_t length);
void sha256_update(sha256_context& ctx, const str& data);
void sha256_final(sha256_context& ctx, uint8_t out[32]);
str sha256_final(sha256_context& ctx);

// SHA-384 and SHA-512 streaming on the same context type; finishing
// initialises the context again with the matching initial values.
void sha384_init(sha512_context& ctx);
void sha384_update(sha512_context& ctx, const uint8_t* data, int32_t length);
void sha384_update(sha512_context& ctx, const str& data);
void sha384_final(sha512_context& ctx, uint8_t out[48]);
str sha384_final(sha512_context& ctx);
void sha512_init(sha512_context& ctx);
void sha512_update(sha512_context& ctx, const uint8_t* data, int32_t length);
void sha512_update(sha512_context& ctx, const str& data);
void sha512_final(sha512_context& ctx, uint8_t out[64]);
str sha512_final(sha512_context& ctx);

// SHA-1 and SHA-256 run on the CPU's SHA extensions where present. Tests and
// benchmarks force the portable transforms with true, and go back to the
// fastest available with false. Not for use while other threads hash.
void digest_force_portable(bool portable);
