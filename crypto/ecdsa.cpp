// ECDH and ECDSA on the fixed-limb P-256 arithmetic of p256_fast.h. The
// state's big_int scalars are converted to limbs once per operation; secret
// scalars go through the constant-time multiplications, and the nonce is
// inverted by exponentiation, not by a data-dependent gcd.
#include "crypto/ecdsa.h"

#include <cstring>

#include "crypto/big_int.h"
#include "crypto/p256.h"
#include "crypto/p256_fast.h"
#include "foundation/encoding.h"
#include "foundation/log.h"
#include "foundation/str_util.h"

namespace {

constexpr uint8_t order_bytes[32] = {
    0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xbc, 0xe6, 0xfa, 0xad, 0xa7, 0x17, 0x9e, 0x84, 0xf3, 0xb9, 0xca, 0xc2, 0xfc, 0x63, 0x25, 0x51};

constexpr uint64_t order_limbs[4] = {0xf3b9cac2fc632551ULL, 0xbce6faada7179e84ULL,
                                     0xffffffffffffffffULL, 0xffffffff00000000ULL};

const uint8_t* raw(const str& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// A big-endian byte string reduced modulo n. Up to 32 bytes are below 2n, so
// one conditional subtraction reduces them; longer ones go through big_int.
void scalar_from_bytes_mod_n(p256_scalar& out, const str& bytes) {
  uint8_t buffer[32] = {};
  if (bytes.length() <= 32) {
    memcpy(buffer + 32 - bytes.length(), raw(bytes), static_cast<size_t>(bytes.length()));
  } else {
    const big_int order = big_int::from_bytes(str(order_bytes, 32));
    const str reduced = (big_int::from_bytes(bytes) % order).to_bytes(32);
    for (int i = 0; i < 32; ++i) buffer[i] = reduced.at(i);
  }
  p256_scalar_from_bytes(out, buffer);
  p256_order_reduce_once(out);
}

void scalar_from_int(p256_scalar& out, const big_int& value) {
  scalar_from_bytes_mod_n(out, value.to_bytes(32));
}

str scalar_to_str(const p256_scalar& k) {
  uint8_t buffer[32];
  p256_scalar_to_bytes(buffer, k);
  return str(buffer, 32);
}

// Big-endian bytes without leading zero bytes.
str minimal_bytes(const uint8_t* bytes, int n) {
  int start = 0;
  while (start < n && bytes[start] == 0) ++start;
  return str(bytes + start, n - start);
}

str scalar_minimal(const p256_scalar& k) {
  uint8_t buffer[32];
  p256_scalar_to_bytes(buffer, k);
  return minimal_bytes(buffer, 32);
}

// Affine X of a point, plain form; false at infinity.
bool affine_x(const p256_jac& point, p256_fe& x_plain) {
  p256_fe x, y;
  if (!p256_jac_to_affine(x, y, point)) return false;
  p256_fe_from_mont(x_plain, x);
  return true;
}

// Leading zero bytes removed; false when more than 32 bytes remain.
bool fixed_scalar(const str& bytes, p256_scalar& out) {
  int start = 0;
  while (start < bytes.length() && bytes.at(start) == 0) ++start;
  const int n = bytes.length() - start;
  if (n > 32) return false;
  uint8_t buffer[32] = {};
  memcpy(buffer + 32 - n, raw(bytes) + start, static_cast<size_t>(n));
  p256_scalar_from_bytes(out, buffer);
  return true;
}

// One INTEGER at pos: short-form length, at least one content byte, not
// negative, no superfluous leading zero byte.
bool take_der_integer(const uint8_t* p, int n, int& pos, str& out, const str& whole) {
  if (pos + 2 > n || p[pos] != 0x02) return false;
  const int length = p[pos + 1];
  if (length == 0 || length >= 0x80 || pos + 2 + length > n) return false;
  const uint8_t* content = p + pos + 2;
  if (content[0] & 0x80) return false;
  if (length > 1 && content[0] == 0 && (content[1] & 0x80) == 0) return false;
  out = whole.substr(pos + 2, length);
  pos += 2 + length;
  return true;
}

// DER INTEGER of a non-negative value given by its minimal bytes.
void append_der_integer(str& body, const str& value) {
  const bool pad = value.empty() || (value.at(0) & 0x80) != 0;
  body.append_char(0x02);
  body.append_char(static_cast<char>(value.length() + (pad ? 1 : 0)));
  if (pad) body.append_char(0);
  body += value;
}

void log_comparison(bool match, const str& v, const str& r) {
  if (!should_log(log_cat_tls, 8)) return;
  log_add_message_global(log_cat_tls, 8, 0,
                         str::format(match ? "EC match Px = %s, r = %s" : "EC mismatch Px = %s, r = %s",
                                     fmt_str(hex_encode(v, false)), fmt_str(hex_encode(r, false))),
                         empty_str);
}

// u1·G + u2·Q has an affine X that is r modulo n. Compared projectively
// (X = x·Z²) for the candidates r and r + n below p, so no inversion is
// needed unless the comparison is logged.
bool verify_scalars(const str& public_key, const str& digest, const p256_scalar& r,
                    const p256_scalar& s) {
  p256_scalar e, w, u1, u2;
  scalar_from_bytes_mod_n(e, digest);
  p256_order_inverse(w, s);
  p256_order_mul(u1, e, w);
  p256_order_mul(u2, r, w);

  const p256_point decoded = p256_decode_point(public_key);
  p256_jac q;
  p256_fe coordinate;
  p256_fe_from_words(coordinate, decoded.x.word);
  p256_fe_to_mont(q.x, coordinate);
  p256_fe_from_words(coordinate, decoded.y.word);
  p256_fe_to_mont(q.y, coordinate);
  q.z = p256_fe_one();

  p256_jac p1, p2, sum;
  p256_mul_base_public(p1, u1);
  p256_mul_point_public(p2, u2, q);
  p256_jac_add(sum, p1, p2);

  bool match = false;
  if (!p256_jac_is_infinity(sum)) {
    p256_fe z2, candidate, rx;
    p256_fe_sqr(z2, sum.z);
    memcpy(coordinate.limb, r.limb, sizeof coordinate.limb);
    p256_fe_to_mont(rx, coordinate);
    p256_fe_mul(candidate, rx, z2);
    match = p256_fe_equal(candidate, sum.x);
    // r + n is another candidate when it stays below p.
    uint64_t carry = 0;
    for (int i = 0; i < 4; ++i) {
      const unsigned __int128 t =
          static_cast<unsigned __int128>(r.limb[i]) + order_limbs[i] + carry;
      coordinate.limb[i] = static_cast<uint64_t>(t);
      carry = static_cast<uint64_t>(t >> 64);
    }
    if (!match && carry == 0 && p256_fe_below_prime(coordinate)) {
      p256_fe_to_mont(rx, coordinate);
      p256_fe_mul(candidate, rx, z2);
      match = p256_fe_equal(candidate, sum.x);
    }
  }
  if (should_log(log_cat_tls, 8)) {
    str v;
    p256_fe x;
    if (affine_x(sum, x)) {
      uint8_t buffer[32];
      p256_scalar xs;
      memcpy(xs.limb, x.limb, sizeof xs.limb);
      p256_order_reduce_once(xs);
      p256_scalar_to_bytes(buffer, xs);
      v = minimal_bytes(buffer, 32);
    }
    log_comparison(match, v, scalar_minimal(r));
  }
  return match;
}

// Loads the curve, reads the signature with `parse` and checks it.
bool verify_encoded(p256_state& state, const str& public_key, const str& digest,
                    const str& signature, bool (*parse)(const str&, str&, str&)) {
  p256_load_curve(state.curve_params, 0);
  str r_bytes, s_bytes;
  if (!parse(signature, r_bytes, s_bytes)) return false;
  p256_scalar r, s;
  if (!fixed_scalar(r_bytes, r) || !fixed_scalar(s_bytes, s)) return false;
  if (p256_scalar_is_zero(r) || p256_scalar_is_zero(s)) return false;
  if (!p256_scalar_below_order(r) || !p256_scalar_below_order(s)) return false;
  return verify_scalars(public_key, digest, r, s);
}

}  // namespace

bool ecdh_generate_key(p256_state& state) {
  p256_load_curve(state.curve_params, 0);
  p256_scalar d;
  scalar_from_bytes_mod_n(d, random_bytes(32));
  state.ecdh_private = big_int::from_bytes(scalar_to_str(d));
  state.ecdh_public = p256_point();  // a zero draw keeps (0, 0, 1)
  p256_jac pub;
  p256_mul_base_secret(pub, d);
  p256_fe x, y;
  if (p256_jac_to_affine(x, y, pub)) {
    p256_fe_from_mont(x, x);
    p256_fe_from_mont(y, y);
    for (int i = 0; i < 4; ++i) {
      state.ecdh_public.x.word[2 * i] = static_cast<uint32_t>(x.limb[i]);
      state.ecdh_public.x.word[2 * i + 1] = static_cast<uint32_t>(x.limb[i] >> 32);
      state.ecdh_public.y.word[2 * i] = static_cast<uint32_t>(y.limb[i]);
      state.ecdh_public.y.word[2 * i + 1] = static_cast<uint32_t>(y.limb[i] >> 32);
    }
  }
  return true;
}

str ecdh_public_key(const p256_state& state) {
  uint8_t out[65];
  out[0] = 0x04;
  p256_fe v;
  p256_fe_from_words(v, state.ecdh_public.x.word);
  p256_fe_to_bytes(out + 1, v);
  p256_fe_from_words(v, state.ecdh_public.y.word);
  p256_fe_to_bytes(out + 33, v);
  return str(out, 65);
}

str ecdh_shared_secret(const p256_state& state, const str& peer_point) {
  p256_fe x, y;
  bool valid = peer_point.length() == 65;
  if (valid) {
    p256_fe_from_bytes(x, raw(peer_point) + 1);
    p256_fe_from_bytes(y, raw(peer_point) + 33);
    valid = p256_fe_below_prime(x) && p256_fe_below_prime(y);
  }
  if (valid) {
    p256_fe_to_mont(x, x);
    p256_fe_to_mont(y, y);
    valid = p256_affine_on_curve(x, y);
  }
  if (!valid) {
    if (should_log(log_cat_tls, 3))
      log_add_message_global(log_cat_tls, 3, 0, str("ECDH peer point is not on the curve"),
                             empty_str);
    return str();
  }
  p256_scalar d;
  scalar_from_int(d, state.ecdh_private);
  const p256_jac peer = {x, y, p256_fe_one()};
  p256_jac shared;
  p256_mul_point_secret(shared, d, peer);
  p256_fe sx;
  if (!affine_x(shared, sx)) return str();  // only for a zero private scalar
  uint8_t buffer[32];
  p256_fe_to_bytes(buffer, sx);
  return str(buffer, 32);
}

bool ecdsa_sign_with_nonce(const p256_state& state, const str& digest, const str& nonce, str& r,
                           str& s) {
  p256_scalar k;
  scalar_from_bytes_mod_n(k, nonce);
  if (p256_scalar_is_zero(k)) return false;
  p256_jac big_r;
  p256_mul_base_secret(big_r, k);
  p256_fe rx;
  if (!affine_x(big_r, rx)) return false;
  p256_scalar rs;
  memcpy(rs.limb, rx.limb, sizeof rs.limb);
  p256_order_reduce_once(rs);  // x < p < 2n
  if (p256_scalar_is_zero(rs)) return false;
  p256_scalar e, d, k_inverse, t, ss;
  scalar_from_bytes_mod_n(e, digest);
  scalar_from_int(d, state.sign_private);
  p256_order_inverse(k_inverse, k);
  p256_order_mul(t, rs, d);
  p256_order_add(t, t, e);
  p256_order_mul(ss, k_inverse, t);
  if (p256_scalar_is_zero(ss)) return false;
  r = scalar_minimal(rs);
  s = scalar_minimal(ss);
  return true;
}

void ecdsa_sign(const p256_state& state, const str& digest, str& r, str& s) {
  while (!ecdsa_sign_with_nonce(state, digest, random_bytes(32), r, s)) {
  }
}

str ecdsa_sign_der(const p256_state& state, const str& digest) {
  str r, s;
  ecdsa_sign(state, digest, r, s);
  str body;
  append_der_integer(body, r);
  append_der_integer(body, s);
  str out;
  out.append_char(0x30);
  out.append_char(static_cast<char>(body.length()));
  out += body;
  return out;
}

bool ecdsa_parse_der(const str& signature, str& r, str& s) {
  const uint8_t* p = raw(signature);
  const int n = signature.length();
  if (n < 2 || p[0] != 0x30) return false;
  if (p[1] >= 0x80 || p[1] != n - 2) return false;
  int pos = 2;
  str r_part, s_part;
  if (!take_der_integer(p, n, pos, r_part, signature)) return false;
  if (!take_der_integer(p, n, pos, s_part, signature)) return false;
  if (pos != n) return false;
  r = r_part;
  s = s_part;
  return true;
}

bool ecdsa_parse_raw(const str& signature, str& r, str& s) {
  if (signature.length() != 64) return false;
  r = signature.substr(0, 32);
  s = signature.substr(32, 32);
  return true;
}

bool ecdsa_verify(p256_state& state, const str& public_key, const str& digest,
                  const str& signature) {
  return verify_encoded(state, public_key, digest, signature, ecdsa_parse_der);
}

bool ecdsa_verify_raw(p256_state& state, const str& public_key, const str& digest,
                      const str& signature) {
  return verify_encoded(state, public_key, digest, signature, ecdsa_parse_raw);
}
