// The NIST curve P-256 (secp256r1), the only curve the system supports:
// field elements as 32-bit word arrays, Jacobian points, scalar
// multiplication, conversion to affine coordinates, the on-curve check and
// the decoding of an uncompressed point. ECDH and ECDSA (ecdsa.h) are built
// on it, and every TLS connection carries one p256_state.
//
// Elements, points and curves are plain values on the caller's stack; a
// p256_state is owned by its TLS connection (or by the one signature check
// that built it) and used by one thread at a time. The arithmetic runs on
// fixed 64-bit limbs (p256_fast.h) and allocates nothing; big_int appears
// only where scalars and the curve's integers enter and leave. Scalar
// multiplication is constant-time in the scalar.
#pragma once

#include <cstdint>

#include "crypto/big_int.h"

// Words 0..7 hold a 256-bit value, word 8 the carries of unreduced sums; a
// product fills all 16 words before it is reduced. Least significant first.
struct p256_element {
  uint32_t word[16] = {};
};

// Jacobian coordinates: the affine point is (X/Z², Y/Z³); Z = 1 is affine,
// Z = 0 the point at infinity. A new point is (0, 0, 1).
struct p256_point {
  p256_element x;
  p256_element y;
  p256_element z = {{1}};
};

// The curve's constants; all zero (G = (0, 0, 1)) until p256_load_curve.
struct p256_curve {
  p256_point base_point;     // G, Z = 1
  p256_element prime;        // p
  p256_element coeff_a;      // a = p − 3
  p256_element coeff_b;      // b
  p256_element order;        // n, the order of G
  p256_element twice_prime;  // 2p, word 8 is 1
  big_int prime_int;
  big_int order_int;
};

// The working state of one TLS connection or one signature check.
struct p256_state {
  big_int ecdh_private;     // ephemeral key-exchange scalar d
  p256_point ecdh_public;   // d·G, affine
  big_int sign_private;     // ECDSA signing scalar
  p256_curve curve_params;  // loaded by ecdh_generate_key and ecdsa_verify
};

// Field elements. The arithmetic is that of P-256 whatever curve is passed.
void p256_element_set(p256_element& element, uint32_t value);
// Words 0..7 from the last 32 bytes (big-endian groups of four counted from
// the end, incomplete groups skipped); word 8 from the bytes in front of
// them when the text is 33 to 36 bytes long.
p256_element p256_element_from_bytes(const str& bytes);
p256_element p256_element_from_int(const big_int& value);  // words 0..8 of the magnitude
p256_element p256_mul(const p256_element& a, const p256_element& b);  // 16-word product of words 0..7
p256_element p256_reduce(const p256_curve& curve, const p256_element& product);  // mod p, all 16 words
p256_element p256_add(const p256_element& a, const p256_element& b);  // words 0..8, not reduced
// (a − b) mod p for 9-word operands; p is the modulus to use (p or 2p).
p256_element p256_sub(const p256_element& a, const p256_element& b, const p256_element& p);
void p256_normalize(p256_element& x, const p256_element& p);  // subtract p while x ≥ p
bool p256_equal(const p256_element& a, const p256_element& b);  // words 0..8
void p256_halve(p256_element& x);                                 // all 16 words right by one bit

// Points.
p256_point p256_double(const p256_curve& curve, const p256_point& point);
// P + Q, also for P = Q (the double) and P = −Q or either at infinity; the
// point at infinity comes out as (1, 1, 0).
p256_point p256_add_points(const p256_curve& curve, const p256_point& p, const p256_point& q);
// Z = 1; the point at infinity is logged and left unchanged.
void p256_to_affine(const p256_curve& curve, p256_point& point);
// k·P in affine coordinates (k's magnitude is used). A zero k gives the new
// point (0, 0, 1); a multiple of the order gives (1, 1, 0) and a log line.
p256_point p256_scalar_mul(const p256_curve& curve, const big_int& k, const p256_point& point);
// Whether an affine point lies on the curve with coordinates below p; the
// point at infinity (Z = 0) does not.
bool p256_on_curve(const p256_state& state, const p256_point& point);
// X from bytes 1..32 and Y from bytes 33..64, Z = 1; byte 0 (the format
// byte) is not examined and the point is not checked.
p256_point p256_decode_point(const str& bytes);
// Kind 0 fills every field with P-256; any other kind changes nothing.
void p256_load_curve(p256_curve& curve, int kind);
