// RSA after PKCS#1 (RFC 8017): the raw public and private primitives of the
// TLS RSA key exchange, PKCS#1 v1.5 signing of pre-encoded data and of a
// digest with its DigestInfo header, and the public operation of signature
// checks with size limits and an optional cache of results.
//
// An rsa_key is a plain value that its user builds on the stack just before
// use and owns. The checks of a recovered block (padding, DigestInfo, digest)
// belong to the callers. The result cache is process-wide and has no lock:
// rsa_recover_block with the cache and rsa_cache_statistics run only on the
// control side with ctrl_run_mutex held, or at start-up before the threads
// run. Everything else keeps no shared state and may run on any thread.
#pragma once

#include "crypto/big_int.h"
#include "foundation/str.h"

struct rsa_key {
  big_int e;      // public exponent
  big_int d;      // private exponent
  big_int n;      // modulus
  big_int p;      // first prime
  big_int q;      // second prime
  big_int dq;     // d mod (q - 1); zero when the CRT form is not available
  big_int dp;     // d mod (p - 1); zero when the CRT form is not available
  big_int crt_p;  // q * (q^-1 mod p) mod n: carries the result modulo p
  big_int crt_q;  // p * (p^-1 mod q) mod n: carries the result modulo q
};

// All numbers as big-endian byte strings.
void rsa_set_public_key(rsa_key& key, const str& e, const str& n);
// Sets the five values and, when p is not zero, the four CRT values; without
// p the CRT values are cleared and private operations use d.
void rsa_set_private_key(rsa_key& key, const str& d, const str& e, const str& n, const str& p,
                         const str& q);

// block^e mod n and block^d mod n, left-padded with zero bytes to the length
// of the block (longer only when the value needs more bytes).
str rsa_encrypt_raw(const rsa_key& key, const str& block);
str rsa_decrypt_raw(const rsa_key& key, const str& block);

// signature^exponent mod modulus without leading zero bytes; empty when the
// exponent is longer than 3 bytes or the modulus longer than 512 bytes (both
// as passed, logged), or when the signature is empty.
str rsa_recover_block(const str& exponent, const str& modulus, const str& signature,
                      bool use_cache);

// PKCS#1 v1.5 type 1 signatures of exactly the modulus length; empty when
// the data (or header and digest) do not fit into the block beside its three
// framing bytes. Keys above 2048 bits are logged.
str rsa_sign_block(const rsa_key& key, const str& data);
str rsa_sign_digest(const rsa_key& key, const str& digest, const str& digest_info_header);

// {"cache:":N} with N the number of cached results.
str rsa_cache_statistics();
