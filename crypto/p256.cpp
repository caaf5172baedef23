// P-256 interface on 32-bit word elements. The element helpers work on the
// words directly; the point operations convert to the 64-bit Montgomery
// limbs of p256_fast.h, compute there and convert back.
#include "crypto/p256.h"

#include <cstring>

#include "crypto/p256_fast.h"
#include "foundation/log.h"

namespace {

// Published values of P-256, big-endian hexadecimal.
const char* const hex_gx = "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296";
const char* const hex_gy = "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";
const char* const hex_p = "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff";
const char* const hex_a = "ffffffff00000001000000000000000000000000fffffffffffffffffffffffc";
const char* const hex_b = "5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b";
const char* const hex_n = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";
const char* const hex_2p = "01fffffffe00000002000000000000000000000001fffffffffffffffffffffffe";

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// Constant hex text to bytes; returns the byte count.
int raw_from_hex(const char* hex, uint8_t* out) {
  int n = 0;
  for (; hex[2 * n] != 0; ++n) out[n] = static_cast<uint8_t>(hex_digit(hex[2 * n]) * 16 + hex_digit(hex[2 * n + 1]));
  return n;
}

p256_element element_from_raw(const uint8_t* bytes, int n) {
  p256_element e;
  for (int g = 0; g < 8; ++g) {
    const int end = n - 4 * g;
    if (end < 4) break;
    const uint8_t* p = bytes + end - 4;
    e.word[g] = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  }
  if (n >= 33 && n <= 36) {
    uint32_t top = 0;
    for (int i = 0; i < n - 32; ++i) top = (top << 8) | bytes[i];
    e.word[8] = top;
  }
  return e;
}

p256_element element_from_hex(const char* hex) {
  uint8_t raw[40];
  const int n = raw_from_hex(hex, raw);
  return element_from_raw(raw, n);
}

big_int int_from_hex(const char* hex) {
  uint8_t raw[40];
  const int n = raw_from_hex(hex, raw);
  return big_int::from_bytes(str(raw, n));
}

// The value of `count` words (9 or 16) modulo p, in Montgomery form:
// lo·R + hi·2^256·R = to_mont(lo) + to_mont(to_mont(hi)).
void words_to_mont(p256_fe& out, const uint32_t* words, int count) {
  p256_fe lo, hi;
  p256_fe_from_words(lo, words);
  p256_fe_to_mont(out, lo);
  uint32_t upper[8] = {};
  for (int i = 8; i < count; ++i) upper[i - 8] = words[i];
  p256_fe_from_words(hi, upper);
  if (p256_fe_is_zero(hi)) return;
  p256_fe_to_mont(hi, hi);
  p256_fe_to_mont(hi, hi);
  p256_fe_add(out, out, hi);
}

void element_to_mont(p256_fe& out, const p256_element& e) { words_to_mont(out, e.word, 9); }

p256_element plain_to_element(const p256_fe& plain) {
  p256_element e;
  for (int i = 0; i < 4; ++i) {
    e.word[2 * i] = static_cast<uint32_t>(plain.limb[i]);
    e.word[2 * i + 1] = static_cast<uint32_t>(plain.limb[i] >> 32);
  }
  return e;
}

p256_element mont_to_element(const p256_fe& m) {
  p256_fe plain;
  p256_fe_from_mont(plain, m);
  return plain_to_element(plain);
}

void point_to_jac(p256_jac& out, const p256_point& p) {
  element_to_mont(out.x, p.x);
  element_to_mont(out.y, p.y);
  element_to_mont(out.z, p.z);
}

p256_point jac_to_point(const p256_jac& j) {
  p256_point p;
  p.x = mont_to_element(j.x);
  p.y = mont_to_element(j.y);
  p.z = mont_to_element(j.z);
  return p;
}

// The form in which the point at infinity leaves this module.
p256_point infinity_point() {
  p256_point p;
  p256_element_set(p.x, 1);
  p256_element_set(p.y, 1);
  p256_element_set(p.z, 0);
  return p;
}

void log_infinity() {
  if (should_log(log_cat_tls, 3))
    log_add_message_global(log_cat_tls, 3, 0, str("Cannot affinify the point at infinity\n"),
                           empty_str);
}

// Compares words 0..8; -1, 0 or 1.
int compare9(const p256_element& a, const p256_element& b) {
  for (int i = 8; i >= 0; --i)
    if (a.word[i] != b.word[i]) return a.word[i] < b.word[i] ? -1 : 1;
  return 0;
}

// a − b over words 0..8 for a ≥ b.
p256_element subtract9(const p256_element& a, const p256_element& b) {
  p256_element d;
  int64_t borrow = 0;
  for (int i = 0; i < 9; ++i) {
    const int64_t v = static_cast<int64_t>(a.word[i]) - b.word[i] - borrow;
    d.word[i] = static_cast<uint32_t>(v);
    borrow = v < 0 ? 1 : 0;
  }
  return d;
}

bool is_zero9(const p256_element& e) {
  uint32_t any = 0;
  for (int i = 0; i < 9; ++i) any |= e.word[i];
  return any == 0;
}

bool is_base_point(const p256_point& p) {
  static const p256_element gx = element_from_hex(hex_gx);
  static const p256_element gy = element_from_hex(hex_gy);
  p256_element one;
  p256_element_set(one, 1);
  return p256_equal(p.z, one) && p256_equal(p.x, gx) && p256_equal(p.y, gy);
}

}  // namespace

void p256_element_set(p256_element& element, uint32_t value) {
  memset(element.word, 0, sizeof element.word);
  element.word[0] = value;
}

p256_element p256_element_from_bytes(const str& bytes) {
  return element_from_raw(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.length());
}

p256_element p256_element_from_int(const big_int& value) {
  p256_element e;
  for (int i = 0; i < 9; ++i) e.word[i] = value.word(i);
  return e;
}

p256_element p256_mul(const p256_element& a, const p256_element& b) {
  uint64_t acc[16] = {};
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      const uint64_t prod = static_cast<uint64_t>(a.word[i]) * b.word[j];
      acc[i + j] += static_cast<uint32_t>(prod);
      acc[i + j + 1] += prod >> 32;
    }
  p256_element r;
  uint64_t carry = 0;
  for (int k = 0; k < 16; ++k) {
    const uint64_t v = acc[k] + carry;
    r.word[k] = static_cast<uint32_t>(v);
    carry = v >> 32;
  }
  return r;
}

p256_element p256_reduce(const p256_curve&, const p256_element& product) {
  p256_fe m;
  words_to_mont(m, product.word, 16);
  return mont_to_element(m);
}

p256_element p256_add(const p256_element& a, const p256_element& b) {
  p256_element r;
  uint64_t carry = 0;
  for (int i = 0; i < 9; ++i) {
    const uint64_t v = static_cast<uint64_t>(a.word[i]) + b.word[i] + carry;
    r.word[i] = static_cast<uint32_t>(v);
    carry = v >> 32;
  }
  return r;
}

p256_element p256_sub(const p256_element& a, const p256_element& b, const p256_element& p) {
  const bool a_smaller = compare9(a, b) < 0;
  p256_element d = a_smaller ? subtract9(b, a) : subtract9(a, b);
  p256_normalize(d, p);
  if (a_smaller && !is_zero9(d)) return subtract9(p, d);
  return d;
}

void p256_normalize(p256_element& x, const p256_element& p) {
  if (is_zero9(p)) return;  // an unloaded curve: nothing to subtract
  while (compare9(x, p) >= 0) {
    const p256_element d = subtract9(x, p);
    memcpy(x.word, d.word, 9 * sizeof(uint32_t));
  }
}

bool p256_equal(const p256_element& a, const p256_element& b) { return compare9(a, b) == 0; }

void p256_halve(p256_element& x) {
  for (int i = 0; i < 16; ++i) {
    const uint32_t next = i < 15 ? x.word[i + 1] : 0;
    x.word[i] = (x.word[i] >> 1) | (next << 31);
  }
}

p256_point p256_double(const p256_curve&, const p256_point& point) {
  p256_jac j;
  point_to_jac(j, point);
  if (p256_jac_is_infinity(j)) return infinity_point();
  p256_jac_double(j, j);
  return jac_to_point(j);
}

p256_point p256_add_points(const p256_curve&, const p256_point& p, const p256_point& q) {
  p256_jac a, b, sum;
  point_to_jac(a, p);
  point_to_jac(b, q);
  if (p256_jac_is_infinity(a)) return p256_jac_is_infinity(b) ? infinity_point() : q;
  if (p256_jac_is_infinity(b)) return p;
  const int kind = p256_jac_add(sum, a, b);
  if (kind == 2) return infinity_point();
  if (kind == 0) {
    // Same point as (X, Y, Z) with λ = −1; this orientation keeps H as
    // X0·Z1² − X1·Z0², so Z3 = Z0·Z1·H.
    const p256_fe zero = {{0, 0, 0, 0}};
    p256_fe_sub(sum.y, zero, sum.y);
    p256_fe_sub(sum.z, zero, sum.z);
  }
  return jac_to_point(sum);
}

void p256_to_affine(const p256_curve&, p256_point& point) {
  p256_jac j;
  point_to_jac(j, point);
  p256_fe x, y;
  if (!p256_jac_to_affine(x, y, j)) {
    log_infinity();
    return;
  }
  point.x = mont_to_element(x);
  point.y = mont_to_element(y);
  p256_element_set(point.z, 1);
}

p256_point p256_scalar_mul(const p256_curve&, const big_int& k, const p256_point& point) {
  if (k.is_zero()) return p256_point();
  str bytes = k.to_bytes(32);
  if (bytes.length() > 32) bytes = (k.abs() % int_from_hex(hex_n)).to_bytes(32);
  p256_scalar s;
  p256_scalar_from_bytes(s, reinterpret_cast<const uint8_t*>(bytes.data()));
  p256_jac result;
  if (is_base_point(point)) {
    p256_mul_base_secret(result, s);
  } else {
    p256_jac in;
    point_to_jac(in, point);
    p256_mul_point_secret(result, s, in);
  }
  p256_fe x, y;
  if (!p256_jac_to_affine(x, y, result)) {
    log_infinity();
    return infinity_point();
  }
  p256_point out;
  out.x = mont_to_element(x);
  out.y = mont_to_element(y);
  return out;
}

bool p256_on_curve(const p256_state&, const p256_point& point) {
  p256_fe z;
  element_to_mont(z, point.z);
  if (p256_fe_is_zero(z)) return false;
  for (int i = 8; i < 16; ++i)
    if (point.x.word[i] != 0 || point.y.word[i] != 0) return false;
  p256_fe x, y;
  p256_fe_from_words(x, point.x.word);
  p256_fe_from_words(y, point.y.word);
  if (!p256_fe_below_prime(x) || !p256_fe_below_prime(y)) return false;
  p256_fe_to_mont(x, x);
  p256_fe_to_mont(y, y);
  return p256_affine_on_curve(x, y);
}

p256_point p256_decode_point(const str& bytes) {
  p256_point p;
  p.x = p256_element_from_bytes(bytes.substr(1, 32));
  p.y = p256_element_from_bytes(bytes.substr(33, 32));
  return p;
}

void p256_load_curve(p256_curve& curve, int kind) {
  if (kind != 0) return;
  curve.base_point.x = element_from_hex(hex_gx);
  curve.base_point.y = element_from_hex(hex_gy);
  p256_element_set(curve.base_point.z, 1);
  curve.prime = element_from_hex(hex_p);
  curve.coeff_a = element_from_hex(hex_a);
  curve.coeff_b = element_from_hex(hex_b);
  curve.order = element_from_hex(hex_n);
  curve.twice_prime = element_from_hex(hex_2p);
  curve.prime_int = int_from_hex(hex_p);
  curve.order_int = int_from_hex(hex_n);
}
