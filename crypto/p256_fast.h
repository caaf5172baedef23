// Fixed-size P-256 arithmetic behind the curve and ECDH/ECDSA interfaces:
// field elements as four 64-bit limbs in Montgomery form with the special
// reduction of the P-256 prime, Jacobian points, scalar multiplication
// (constant-time signed fixed windows for secret scalars, a precomputed
// table of multiples of G), and arithmetic modulo the group order n.
//
// Everything works on caller-owned values on the stack and allocates
// nothing. The one shared object is the table of multiples of G, built on
// first use under the language's static-initialisation guard and read-only
// afterwards, so every function may run on any thread at the same time.
//
// Functions marked "constant-time" take the same path and touch the same
// memory whatever their secret inputs are; the others may branch on data
// and serve public values (signature checks) only.
#pragma once

#include <cstdint>

// A value modulo p, limbs least significant first. Unless said otherwise an
// element is in Montgomery form (x·2^256 mod p) and below p.
struct p256_fe {
  uint64_t limb[4];
};

// Jacobian point (X/Z², Y/Z³), Montgomery form; Z = 0 is the point at infinity.
struct p256_jac {
  p256_fe x, y, z;
};

// A value modulo the group order n (plain form), limbs least significant first.
struct p256_scalar {
  uint64_t limb[4];
};

// Field elements.
void p256_fe_from_bytes(p256_fe& out, const uint8_t in[32]);  // big-endian, plain form, not reduced
void p256_fe_to_bytes(uint8_t out[32], const p256_fe& in);    // plain form to big-endian
void p256_fe_from_words(p256_fe& out, const uint32_t words[8]);  // 32-bit words, least significant first
bool p256_fe_below_prime(const p256_fe& a);                   // a < p (plain value)
void p256_fe_to_mont(p256_fe& out, const p256_fe& a);         // any a < 2^256
void p256_fe_from_mont(p256_fe& out, const p256_fe& a);
void p256_fe_mul(p256_fe& out, const p256_fe& a, const p256_fe& b);
void p256_fe_sqr(p256_fe& out, const p256_fe& a);
void p256_fe_add(p256_fe& out, const p256_fe& a, const p256_fe& b);
void p256_fe_sub(p256_fe& out, const p256_fe& a, const p256_fe& b);
void p256_fe_inverse(p256_fe& out, const p256_fe& a);  // constant-time; 0 gives 0
bool p256_fe_is_zero(const p256_fe& a);
bool p256_fe_equal(const p256_fe& a, const p256_fe& b);
const p256_fe& p256_fe_one();  // 1 in Montgomery form

// Points. The addition handles every case: either operand at infinity, equal
// points (it doubles) and opposite points (infinity). It returns 0 for an
// ordinary sum, 1 when it doubled and 2 when the sum is the point at
// infinity because the operands were opposite.
void p256_jac_double(p256_jac& out, const p256_jac& a);
int p256_jac_add(p256_jac& out, const p256_jac& a, const p256_jac& b);
bool p256_jac_is_infinity(const p256_jac& a);
// Affine X and Y in Montgomery form; false (out unchanged) at infinity.
// Constant-time in the coordinates.
bool p256_jac_to_affine(p256_fe& x, p256_fe& y, const p256_jac& a);
// y² = x³ − 3x + b for affine Montgomery coordinates.
bool p256_affine_on_curve(const p256_fe& x, const p256_fe& y);
void p256_base_point(p256_jac& out);

// k·P and k·G for a 256-bit k. The _secret forms are constant-time in k
// (for the public point P of a key exchange too); the _public forms are
// faster and branch on k.
void p256_mul_point_secret(p256_jac& out, const p256_scalar& k, const p256_jac& point);
void p256_mul_base_secret(p256_jac& out, const p256_scalar& k);
void p256_mul_point_public(p256_jac& out, const p256_scalar& k, const p256_jac& point);
void p256_mul_base_public(p256_jac& out, const p256_scalar& k);

// Scalars modulo n.
void p256_scalar_from_bytes(p256_scalar& out, const uint8_t in[32]);  // big-endian, not reduced
void p256_scalar_to_bytes(uint8_t out[32], const p256_scalar& in);
void p256_order_reduce_once(p256_scalar& a);  // a − n when a ≥ n; constant-time
bool p256_scalar_is_zero(const p256_scalar& a);
bool p256_scalar_below_order(const p256_scalar& a);
void p256_order_mul(p256_scalar& out, const p256_scalar& a, const p256_scalar& b);  // constant-time
void p256_order_add(p256_scalar& out, const p256_scalar& a, const p256_scalar& b);  // constant-time
void p256_order_inverse(p256_scalar& out, const p256_scalar& a);  // a^(n−2); constant-time
