// RSA key generation (FIPS 186-5, appendix A.1.3 in spirit): two random
// probable primes of half the modulus length with the top two bits set,
// sieved by small primes and tested with Miller-Rabin, public exponent
// 65537, private exponent modulo lcm(p - 1, q - 1).
//
// Draws on the operating system's secure random source. Keeps no state;
// any thread may call it. Slow by nature (a 2048-bit key takes a fraction
// of a second): the system makes its keys once, at its first start.
#pragma once

#include <cstdint>

#include "crypto/rsa.h"

// Fills key with a new key pair of exactly `bits` bits (a multiple of 16,
// 1024 to 4096), including its CRT values; false for any other size, and
// (logged) when no generated key passes its own encrypt-decrypt check.
bool rsa_generate_key(rsa_key& key, int32_t bits);

// Whether the private operation undoes the public one for a random value:
// catches a private exponent or prime that does not belong to the modulus.
bool rsa_key_consistent(const rsa_key& key);

// Whether n (odd, above 3) passes `rounds` Miller-Rabin rounds with random
// bases. Exposed for the tests.
bool rsa_probable_prime(const big_int& n, int rounds);
