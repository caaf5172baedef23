// P-256 arithmetic on four 64-bit limbs. Montgomery multiplication with
// R = 2^256: for the prime, -p^-1 mod 2^64 is 1 and one limb of p is zero,
// so each reduction round costs two multiplications; the order n takes the
// generic form. Point formulas are those for a = -3 (doubling 4M+4S,
// addition 12M+4S, mixed addition 8M+3S).
//
// Secret scalars are recoded into signed digits (Booth recoding) and every
// table entry is read with masks, so neither branches nor memory addresses
// depend on the scalar. For k < n on a point of order n no intermediate sum
// meets its own summand, so the doubling branch of the addition is never
// taken on a secret path.
#include "crypto/p256_fast.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using u128 = unsigned __int128;

constexpr uint64_t prime[4] = {0xffffffffffffffffULL, 0x00000000ffffffffULL, 0,
                               0xffffffff00000001ULL};
constexpr uint64_t r2_mod_p[4] = {0x0000000000000003ULL, 0xfffffffbffffffffULL,
                                  0xfffffffffffffffeULL, 0x00000004fffffffdULL};
constexpr p256_fe one_mont = {{0x0000000000000001ULL, 0xffffffff00000000ULL,
                               0xffffffffffffffffULL, 0x00000000fffffffeULL}};
// b·R mod p.
constexpr p256_fe coeff_b_mont = {{0xd89cdf6229c4bddfULL, 0xacf005cd78843090ULL,
                                   0xe5a220abf7212ed6ULL, 0xdc30061d04874834ULL}};
// G in plain form.
constexpr uint64_t gx_plain[4] = {0xf4a13945d898c296ULL, 0x77037d812deb33a0ULL,
                                  0xf8bce6e563a440f2ULL, 0x6b17d1f2e12c4247ULL};
constexpr uint64_t gy_plain[4] = {0xcbb6406837bf51f5ULL, 0x2bce33576b315eceULL,
                                  0x8ee7eb4a7c0f9e16ULL, 0x4fe342e2fe1a7f9bULL};

constexpr uint64_t order[4] = {0xf3b9cac2fc632551ULL, 0xbce6faada7179e84ULL,
                               0xffffffffffffffffULL, 0xffffffff00000000ULL};
constexpr uint64_t r2_mod_n[4] = {0x83244c95be79eea2ULL, 0x4699799c49bd6fa6ULL,
                                  0x2845b2392b6bec59ULL, 0x66e12d94f3d95620ULL};
constexpr uint64_t one_mont_n[4] = {0x0c46353d039cdaafULL, 0x4319055258e8617bULL, 0,
                                    0x00000000ffffffffULL};
constexpr uint64_t order_minus_2[4] = {0xf3b9cac2fc63254fULL, 0xbce6faada7179e84ULL,
                                       0xffffffffffffffffULL, 0xffffffff00000000ULL};
constexpr uint64_t order_n0 = 0xccd1c8aaee00bc4fULL;  // -n^-1 mod 2^64

// Carry chains: the x86-64 intrinsics become adc/sbb chains, which the
// compiler does not find in 128-bit additions.
#if defined(__x86_64__)
using carry_t = unsigned char;
inline uint64_t add_carry(uint64_t a, uint64_t b, carry_t& carry) {
  unsigned long long r;
  carry = _addcarry_u64(carry, a, b, &r);
  return r;
}
inline uint64_t sub_borrow(uint64_t a, uint64_t b, carry_t& borrow) {
  unsigned long long r;
  borrow = _subborrow_u64(borrow, a, b, &r);
  return r;
}
#else
using carry_t = uint64_t;
inline uint64_t add_carry(uint64_t a, uint64_t b, carry_t& carry) {
  const u128 s = static_cast<u128>(a) + b + carry;
  carry = static_cast<uint64_t>(s >> 64);
  return static_cast<uint64_t>(s);
}
inline uint64_t sub_borrow(uint64_t a, uint64_t b, carry_t& borrow) {
  const u128 d = static_cast<u128>(a) - b - borrow;
  borrow = static_cast<uint64_t>(d >> 64) & 1;
  return static_cast<uint64_t>(d);
}
#endif

// All ones when z is zero, else zero.
inline uint64_t zero_mask(uint64_t z) { return ((z | (0 - z)) >> 63) - 1; }

// r = (t + hi·2^256) − m when that is not negative, else t; t + hi·2^256 < 2m.
inline void subtract_if_above(uint64_t r[4], const uint64_t t[4], uint64_t hi,
                              const uint64_t m[4]) {
  carry_t borrow = 0;
  const uint64_t d0 = sub_borrow(t[0], m[0], borrow);
  const uint64_t d1 = sub_borrow(t[1], m[1], borrow);
  const uint64_t d2 = sub_borrow(t[2], m[2], borrow);
  const uint64_t d3 = sub_borrow(t[3], m[3], borrow);
  sub_borrow(hi, 0, borrow);
  const uint64_t keep = 0 - static_cast<uint64_t>(borrow);
  r[0] = (t[0] & keep) | (d0 & ~keep);
  r[1] = (t[1] & keep) | (d1 & ~keep);
  r[2] = (t[2] & keep) | (d2 & ~keep);
  r[3] = (t[3] & keep) | (d3 & ~keep);
}

// t += a·b + c in 128 bits: t gets the low half, c the high half.
inline void mac(uint64_t& t, uint64_t a, uint64_t b, uint64_t& c) {
  const u128 x = static_cast<u128>(a) * b + t + c;
  t = static_cast<uint64_t>(x);
  c = static_cast<uint64_t>(x >> 64);
}

// One Montgomery round for p on the limbs t0..t3 of the current window:
// m = t0, and t0 + m·(2^64 − 1) = m·2^64, so t0 vanishes with carry m;
// limb 2 of p is zero. The carry into the limb above t3 is returned, to be
// added once all rounds are done (no later round takes its m from there).
inline uint64_t reduce_round(uint64_t t0, uint64_t& t1, uint64_t& t2, uint64_t& t3) {
  const uint64_t m = t0;
  u128 x = static_cast<u128>(m) * prime[1] + t1 + m;
  t1 = static_cast<uint64_t>(x);
  x = static_cast<u128>(t2) + static_cast<uint64_t>(x >> 64);
  t2 = static_cast<uint64_t>(x);
  x = static_cast<u128>(m) * prime[3] + t3 + static_cast<uint64_t>(x >> 64);
  t3 = static_cast<uint64_t>(x);
  return static_cast<uint64_t>(x >> 64);
}

// Montgomery reduction of a 512-bit t < m·2^256: four rounds, then the
// deferred carries, then one conditional subtraction of m.
template <uint64_t (*round)(uint64_t, uint64_t&, uint64_t&, uint64_t&)>
inline void montgomery_reduce(uint64_t r[4], uint64_t t[8], const uint64_t m[4]) {
  const uint64_t c0 = round(t[0], t[1], t[2], t[3]);
  const uint64_t c1 = round(t[1], t[2], t[3], t[4]);
  const uint64_t c2 = round(t[2], t[3], t[4], t[5]);
  const uint64_t c3 = round(t[3], t[4], t[5], t[6]);
  carry_t carry = 0;
  uint64_t h[4];
  h[0] = add_carry(t[4], c0, carry);
  h[1] = add_carry(t[5], c1, carry);
  h[2] = add_carry(t[6], c2, carry);
  h[3] = add_carry(t[7], c3, carry);
  subtract_if_above(r, h, carry, m);
}

// t = a·b, schoolbook by rows, written out so the limbs stay in registers.
inline void multiply_wide(uint64_t t[8], const uint64_t a[4], const uint64_t b[4]) {
  const uint64_t b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3];
  uint64_t t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4, t5, t6, c = 0;
  mac(t0, a[0], b0, c);
  mac(t1, a[0], b1, c);
  mac(t2, a[0], b2, c);
  mac(t3, a[0], b3, c);
  t4 = c;
  c = 0;
  mac(t1, a[1], b0, c);
  mac(t2, a[1], b1, c);
  mac(t3, a[1], b2, c);
  mac(t4, a[1], b3, c);
  t5 = c;
  c = 0;
  mac(t2, a[2], b0, c);
  mac(t3, a[2], b1, c);
  mac(t4, a[2], b2, c);
  mac(t5, a[2], b3, c);
  t6 = c;
  c = 0;
  mac(t3, a[3], b0, c);
  mac(t4, a[3], b1, c);
  mac(t5, a[3], b2, c);
  mac(t6, a[3], b3, c);
  t[0] = t0;
  t[1] = t1;
  t[2] = t2;
  t[3] = t3;
  t[4] = t4;
  t[5] = t5;
  t[6] = t6;
  t[7] = c;
}

// a·b·2^-256 mod p for a < 2^256, b < p.
inline void mont_mul_p(uint64_t r[4], const uint64_t a[4], const uint64_t b[4]) {
  uint64_t t[8];
  multiply_wide(t, a, b);
  montgomery_reduce<reduce_round>(r, t, prime);
}

// a²·2^-256 mod p: the cross products once, doubled, plus the squares.
inline void mont_sqr_p(uint64_t r[4], const uint64_t a[4]) {
  const uint64_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
  uint64_t t1 = 0, t2 = 0, t3 = 0, t4 = 0, t5 = 0, t6, c = 0;
  mac(t1, a0, a1, c);
  mac(t2, a0, a2, c);
  mac(t3, a0, a3, c);
  t4 = c;
  c = 0;
  mac(t3, a1, a2, c);
  mac(t4, a1, a3, c);
  t5 = c;
  c = 0;
  mac(t5, a2, a3, c);
  t6 = c;
  const uint64_t t7 = t6 >> 63;
  t6 = (t6 << 1) | (t5 >> 63);
  t5 = (t5 << 1) | (t4 >> 63);
  t4 = (t4 << 1) | (t3 >> 63);
  t3 = (t3 << 1) | (t2 >> 63);
  t2 = (t2 << 1) | (t1 >> 63);
  t1 <<= 1;
  u128 x = static_cast<u128>(a0) * a0;
  const uint64_t t0 = static_cast<uint64_t>(x);
  const uint64_t s0h = static_cast<uint64_t>(x >> 64);
  x = static_cast<u128>(a1) * a1;
  const uint64_t s1l = static_cast<uint64_t>(x), s1h = static_cast<uint64_t>(x >> 64);
  x = static_cast<u128>(a2) * a2;
  const uint64_t s2l = static_cast<uint64_t>(x), s2h = static_cast<uint64_t>(x >> 64);
  x = static_cast<u128>(a3) * a3;
  const uint64_t s3l = static_cast<uint64_t>(x), s3h = static_cast<uint64_t>(x >> 64);
  carry_t carry = 0;
  t1 = add_carry(t1, s0h, carry);
  t2 = add_carry(t2, s1l, carry);
  t3 = add_carry(t3, s1h, carry);
  t4 = add_carry(t4, s2l, carry);
  t5 = add_carry(t5, s2h, carry);
  t6 = add_carry(t6, s3l, carry);
  uint64_t t[8] = {t0, t1, t2, t3, t4, t5, t6, add_carry(t7, s3h, carry)};
  montgomery_reduce<reduce_round>(r, t, prime);
}

// One Montgomery round for n (generic: m = t0·(−n^-1) mod 2^64); the carry
// into the limb above t3 is returned as in reduce_round.
inline uint64_t reduce_round_n(uint64_t t0, uint64_t& t1, uint64_t& t2, uint64_t& t3) {
  const uint64_t m = t0 * order_n0;
  uint64_t c = static_cast<uint64_t>((static_cast<u128>(m) * order[0] + t0) >> 64);
  mac(t1, m, order[1], c);
  mac(t2, m, order[2], c);
  mac(t3, m, order[3], c);
  return c;
}

// a·b·2^-256 mod n for a < 2^256, b < n.
inline void mont_mul_n(uint64_t r[4], const uint64_t a[4], const uint64_t b[4]) {
  uint64_t t[8];
  multiply_wide(t, a, b);
  montgomery_reduce<reduce_round_n>(r, t, order);
}

// out = entry number `index` (1-based) of `count` entries, or all zero for
// index 0. Every entry is read, whatever the index.
template <typename Entry>
inline void select_entry(Entry& out, const Entry* table, int count, uint32_t index) {
  static_assert(sizeof(Entry) % 8 == 0, "entries are whole limbs");
  constexpr int words = sizeof(Entry) / 8;
  uint64_t acc[words] = {};
  for (int j = 0; j < count; ++j) {
    const uint64_t mask = zero_mask(static_cast<uint64_t>(index ^ static_cast<uint32_t>(j + 1)));
    const uint64_t* p = reinterpret_cast<const uint64_t*>(table + j);
    for (int k = 0; k < words; ++k) acc[k] |= p[k] & mask;
  }
  memcpy(&out, acc, sizeof out);
}

inline void fe_mul(p256_fe& r, const p256_fe& a, const p256_fe& b) {
  mont_mul_p(r.limb, a.limb, b.limb);
}
inline void fe_sqr(p256_fe& r, const p256_fe& a) { mont_sqr_p(r.limb, a.limb); }

inline void fe_add(p256_fe& r, const p256_fe& a, const p256_fe& b) {
  uint64_t sum[4];
  carry_t carry = 0;
  sum[0] = add_carry(a.limb[0], b.limb[0], carry);
  sum[1] = add_carry(a.limb[1], b.limb[1], carry);
  sum[2] = add_carry(a.limb[2], b.limb[2], carry);
  sum[3] = add_carry(a.limb[3], b.limb[3], carry);
  subtract_if_above(r.limb, sum, carry, prime);
}

inline void fe_sub(p256_fe& r, const p256_fe& a, const p256_fe& b) {
  carry_t borrow = 0;
  const uint64_t d0 = sub_borrow(a.limb[0], b.limb[0], borrow);
  const uint64_t d1 = sub_borrow(a.limb[1], b.limb[1], borrow);
  const uint64_t d2 = sub_borrow(a.limb[2], b.limb[2], borrow);
  const uint64_t d3 = sub_borrow(a.limb[3], b.limb[3], borrow);
  const uint64_t mask = 0 - static_cast<uint64_t>(borrow);
  carry_t carry = 0;
  r.limb[0] = add_carry(d0, prime[0] & mask, carry);
  r.limb[1] = add_carry(d1, prime[1] & mask, carry);
  r.limb[2] = add_carry(d2, 0, carry);
  r.limb[3] = add_carry(d3, prime[3] & mask, carry);
}

inline uint64_t fe_zero_mask(const p256_fe& a) {
  return zero_mask(a.limb[0] | a.limb[1] | a.limb[2] | a.limb[3]);
}

// r = mask ? a : r.
inline void fe_cmov(p256_fe& r, const p256_fe& a, uint64_t mask) {
  for (int i = 0; i < 4; ++i) r.limb[i] = (r.limb[i] & ~mask) | (a.limb[i] & mask);
}

inline void jac_cmov(p256_jac& r, const p256_jac& a, uint64_t mask) {
  fe_cmov(r.x, a.x, mask);
  fe_cmov(r.y, a.y, mask);
  fe_cmov(r.z, a.z, mask);
}

inline void fe_sqr_n(p256_fe& r, const p256_fe& a, int n) {
  fe_sqr(r, a);
  for (int i = 1; i < n; ++i) fe_sqr(r, r);
}

// y = -y when mask is all ones.
inline void fe_cneg(p256_fe& y, uint64_t mask) {
  p256_fe zero = {{0, 0, 0, 0}}, neg;
  fe_sub(neg, zero, y);
  fe_cmov(y, neg, mask);
}

// An affine table entry; (0, 0) stands for the point at infinity.
struct affine_entry {
  p256_fe x, y;
};

// Mixed addition a + b with b affine. Infinity on either side is handled by
// masks; equal operands fall back to doubling (never on a secret path).
void jac_add_affine(p256_jac& out, const p256_jac& a, const affine_entry& b) {
  p256_fe z1z1, u2, s2, h, r, t;
  fe_sqr(z1z1, a.z);
  fe_mul(u2, b.x, z1z1);
  fe_mul(t, a.z, z1z1);
  fe_mul(s2, b.y, t);
  fe_sub(h, u2, a.x);
  fe_sub(r, s2, a.y);
  const uint64_t a_inf = fe_zero_mask(a.z);
  const uint64_t b_inf = fe_zero_mask(b.x) & fe_zero_mask(b.y);
  if ((fe_zero_mask(h) & fe_zero_mask(r) & ~a_inf & ~b_inf) != 0) {
    p256_jac bj = {b.x, b.y, one_mont};
    p256_jac_double(out, bj);
    return;
  }
  p256_fe hh, hhh, v, x3, y3, z3;
  fe_sqr(hh, h);
  fe_mul(hhh, h, hh);
  fe_mul(v, a.x, hh);
  fe_sqr(x3, r);
  fe_sub(x3, x3, hhh);
  fe_sub(x3, x3, v);
  fe_sub(x3, x3, v);
  fe_sub(y3, v, x3);
  fe_mul(y3, y3, r);
  fe_mul(t, a.y, hhh);
  fe_sub(y3, y3, t);
  fe_mul(z3, a.z, h);
  p256_jac sum = {x3, y3, z3};
  const p256_jac b_jac = {b.x, b.y, one_mont};
  jac_cmov(sum, b_jac, a_inf);
  jac_cmov(sum, a, b_inf);
  out = sum;
}

// Bit i of k, 0 beyond bit 255 and below bit 0.
inline uint32_t scalar_bit(const p256_scalar& k, int i) {
  if (i < 0 || i > 255) return 0;
  return static_cast<uint32_t>(k.limb[i >> 6] >> (i & 63)) & 1;
}

// Signed digit of window `index` of width w: magnitude 0..2^(w-1) and sign.
inline void booth_digit(const p256_scalar& k, int index, int w, uint32_t& magnitude,
                        uint64_t& negative) {
  uint32_t v = 0;
  const int low = index * w - 1;
  for (int t = 0; t <= w; ++t) v |= scalar_bit(k, low + t) << t;
  const uint32_t sign = v >> w;
  const uint32_t value = (v >> 1) + (v & 1);
  const uint32_t mask = 0 - sign;
  magnitude = (value & ~mask) | (((1u << w) - value) & mask);
  negative = 0 - static_cast<uint64_t>(sign);
}

constexpr int point_window = 5;                      // bits per digit, arbitrary points
constexpr int point_digits = 256 / point_window + 1;  // 52 windows reach bit 259
constexpr int point_table_size = 1 << (point_window - 1);  // 1P .. 16P

constexpr int base_window = 6;                     // bits per digit, base point
constexpr int base_digits = 256 / base_window + 1;  // 43 windows reach bit 257
constexpr int base_table_size = 1 << (base_window - 1);  // 1..32 times 2^(6i)·G

struct base_table {
  affine_entry entry[base_digits][base_table_size];
};

// Entries j·2^(6i)·G for j = 1..32, made affine with one inversion per window.
void build_base_table(base_table& table) {
  p256_jac base;
  p256_base_point(base);
  p256_jac row[base_table_size];
  p256_fe prefix[base_table_size];
  for (int i = 0; i < base_digits; ++i) {
    row[0] = base;
    for (int j = 1; j < base_table_size; ++j) p256_jac_add(row[j], row[j - 1], base);
    // Batch inversion of the Z coordinates.
    prefix[0] = row[0].z;
    for (int j = 1; j < base_table_size; ++j) fe_mul(prefix[j], prefix[j - 1], row[j].z);
    p256_fe inv;
    p256_fe_inverse(inv, prefix[base_table_size - 1]);
    for (int j = base_table_size - 1; j >= 0; --j) {
      p256_fe zinv = inv;
      if (j > 0) {
        fe_mul(zinv, inv, prefix[j - 1]);
        fe_mul(inv, inv, row[j].z);
      }
      p256_fe zinv2, zinv3;
      fe_sqr(zinv2, zinv);
      fe_mul(zinv3, zinv2, zinv);
      fe_mul(table.entry[i][j].x, row[j].x, zinv2);
      fe_mul(table.entry[i][j].y, row[j].y, zinv3);
    }
    // Next window's base: 64 times this one.
    p256_jac_double(base, row[base_table_size - 1]);
  }
}

const base_table& get_base_table() {
  static base_table table;
  static const bool built = (build_base_table(table), true);
  (void)built;
  return table;
}

void make_point_table(p256_jac table[point_table_size], const p256_jac& point) {
  table[0] = point;
  p256_jac_double(table[1], point);
  for (int i = 2; i < point_table_size; ++i) p256_jac_add(table[i], table[i - 1], point);
}

void infinity_point(p256_jac& out) {
  memset(&out, 0, sizeof out);
}

}  // namespace

void p256_fe_from_bytes(p256_fe& out, const uint8_t in[32]) {
  for (int i = 0; i < 4; ++i) {
    uint64_t v = 0;
    for (int j = 0; j < 8; ++j) v = (v << 8) | in[(3 - i) * 8 + j];
    out.limb[i] = v;
  }
}

void p256_fe_to_bytes(uint8_t out[32], const p256_fe& in) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 8; ++j) out[(3 - i) * 8 + j] = static_cast<uint8_t>(in.limb[i] >> (56 - 8 * j));
}

void p256_fe_from_words(p256_fe& out, const uint32_t words[8]) {
  for (int i = 0; i < 4; ++i)
    out.limb[i] = words[2 * i] | (static_cast<uint64_t>(words[2 * i + 1]) << 32);
}

bool p256_fe_below_prime(const p256_fe& a) {
  carry_t borrow = 0;
  for (int i = 0; i < 4; ++i) sub_borrow(a.limb[i], prime[i], borrow);
  return borrow != 0;
}

void p256_fe_to_mont(p256_fe& out, const p256_fe& a) { mont_mul_p(out.limb, a.limb, r2_mod_p); }

void p256_fe_from_mont(p256_fe& out, const p256_fe& a) {
  static constexpr uint64_t one[4] = {1, 0, 0, 0};
  mont_mul_p(out.limb, a.limb, one);
}

void p256_fe_mul(p256_fe& out, const p256_fe& a, const p256_fe& b) { fe_mul(out, a, b); }
void p256_fe_sqr(p256_fe& out, const p256_fe& a) { fe_sqr(out, a); }
void p256_fe_add(p256_fe& out, const p256_fe& a, const p256_fe& b) { fe_add(out, a, b); }
void p256_fe_sub(p256_fe& out, const p256_fe& a, const p256_fe& b) { fe_sub(out, a, b); }
bool p256_fe_is_zero(const p256_fe& a) { return fe_zero_mask(a) != 0; }

bool p256_fe_equal(const p256_fe& a, const p256_fe& b) {
  return ((a.limb[0] ^ b.limb[0]) | (a.limb[1] ^ b.limb[1]) | (a.limb[2] ^ b.limb[2]) |
          (a.limb[3] ^ b.limb[3])) == 0;
}

const p256_fe& p256_fe_one() { return one_mont; }

// a^(p−2) by a fixed chain: p − 2 is 32 ones, 31 zeros, a one, 96 zeros,
// 94 ones, a zero and a one (255 squarings, 12 multiplications).
void p256_fe_inverse(p256_fe& out, const p256_fe& a) {
  p256_fe x2, x3, x6, x12, x15, x30, x32, t;
  fe_sqr(t, a);
  fe_mul(x2, t, a);
  fe_sqr(t, x2);
  fe_mul(x3, t, a);
  fe_sqr_n(t, x3, 3);
  fe_mul(x6, t, x3);
  fe_sqr_n(t, x6, 6);
  fe_mul(x12, t, x6);
  fe_sqr_n(t, x12, 3);
  fe_mul(x15, t, x3);
  fe_sqr_n(t, x15, 15);
  fe_mul(x30, t, x15);
  fe_sqr_n(t, x30, 2);
  fe_mul(x32, t, x2);
  fe_sqr_n(t, x32, 32);
  fe_mul(t, t, a);
  fe_sqr_n(t, t, 96);
  fe_sqr_n(t, t, 32);
  fe_mul(t, t, x32);
  fe_sqr_n(t, t, 32);
  fe_mul(t, t, x32);
  fe_sqr_n(t, t, 30);
  fe_mul(t, t, x30);
  fe_sqr_n(t, t, 2);
  fe_mul(out, t, a);
}

void p256_jac_double(p256_jac& out, const p256_jac& a) {
  p256_fe delta, gamma, beta, alpha, t0, t1, x3, y3, z3;
  fe_sqr(delta, a.z);
  fe_sqr(gamma, a.y);
  fe_mul(beta, a.x, gamma);
  fe_sub(t0, a.x, delta);
  fe_add(t1, a.x, delta);
  fe_mul(t0, t0, t1);
  fe_add(alpha, t0, t0);
  fe_add(alpha, alpha, t0);
  fe_mul(z3, a.y, a.z);
  fe_add(z3, z3, z3);
  fe_add(beta, beta, beta);
  fe_add(beta, beta, beta);  // 4·beta
  fe_sqr(x3, alpha);
  fe_sub(x3, x3, beta);
  fe_sub(x3, x3, beta);
  fe_sub(y3, beta, x3);
  fe_mul(y3, y3, alpha);
  fe_sqr(t0, gamma);
  fe_add(t0, t0, t0);
  fe_add(t0, t0, t0);
  fe_add(t0, t0, t0);  // 8·gamma²
  fe_sub(y3, y3, t0);
  out.x = x3;
  out.y = y3;
  out.z = z3;
}

int p256_jac_add(p256_jac& out, const p256_jac& a, const p256_jac& b) {
  p256_fe z1z1, z2z2, u1, u2, s1, s2, h, r, t;
  fe_sqr(z1z1, a.z);
  fe_sqr(z2z2, b.z);
  fe_mul(u1, a.x, z2z2);
  fe_mul(u2, b.x, z1z1);
  fe_mul(t, b.z, z2z2);
  fe_mul(s1, a.y, t);
  fe_mul(t, a.z, z1z1);
  fe_mul(s2, b.y, t);
  fe_sub(h, u2, u1);
  fe_sub(r, s2, s1);
  const uint64_t a_inf = fe_zero_mask(a.z);
  const uint64_t b_inf = fe_zero_mask(b.z);
  const uint64_t h_zero = fe_zero_mask(h) & ~a_inf & ~b_inf;
  if ((h_zero & fe_zero_mask(r)) != 0) {
    p256_jac_double(out, a);
    return 1;
  }
  p256_fe hh, hhh, v, x3, y3, z3;
  fe_sqr(hh, h);
  fe_mul(hhh, h, hh);
  fe_mul(v, u1, hh);
  fe_sqr(x3, r);
  fe_sub(x3, x3, hhh);
  fe_sub(x3, x3, v);
  fe_sub(x3, x3, v);
  fe_sub(y3, v, x3);
  fe_mul(y3, y3, r);
  fe_mul(t, s1, hhh);
  fe_sub(y3, y3, t);
  fe_mul(z3, a.z, b.z);
  fe_mul(z3, z3, h);
  p256_jac sum = {x3, y3, z3};
  jac_cmov(sum, b, a_inf);
  jac_cmov(sum, a, b_inf);
  out = sum;
  return h_zero != 0 ? 2 : 0;
}

bool p256_jac_is_infinity(const p256_jac& a) { return p256_fe_is_zero(a.z); }

bool p256_jac_to_affine(p256_fe& x, p256_fe& y, const p256_jac& a) {
  if (p256_jac_is_infinity(a)) return false;
  p256_fe zinv, zinv2, zinv3;
  p256_fe_inverse(zinv, a.z);
  fe_sqr(zinv2, zinv);
  fe_mul(zinv3, zinv2, zinv);
  fe_mul(x, a.x, zinv2);
  fe_mul(y, a.y, zinv3);
  return true;
}

bool p256_affine_on_curve(const p256_fe& x, const p256_fe& y) {
  p256_fe lhs, rhs, t;
  fe_sqr(lhs, y);
  fe_sqr(rhs, x);
  fe_mul(rhs, rhs, x);
  fe_add(t, x, x);
  fe_add(t, t, x);
  fe_sub(rhs, rhs, t);
  fe_add(rhs, rhs, coeff_b_mont);
  return p256_fe_equal(lhs, rhs);
}

void p256_base_point(p256_jac& out) {
  p256_fe x, y;
  memcpy(x.limb, gx_plain, sizeof x.limb);
  memcpy(y.limb, gy_plain, sizeof y.limb);
  p256_fe_to_mont(out.x, x);
  p256_fe_to_mont(out.y, y);
  out.z = one_mont;
}

void p256_mul_point_secret(p256_jac& out, const p256_scalar& k, const p256_jac& point) {
  p256_jac table[point_table_size];
  make_point_table(table, point);
  p256_jac acc;
  infinity_point(acc);
  for (int i = point_digits - 1; i >= 0; --i) {
    if (i != point_digits - 1)
      for (int d = 0; d < point_window; ++d) p256_jac_double(acc, acc);
    uint32_t magnitude;
    uint64_t negative;
    booth_digit(k, i, point_window, magnitude, negative);
    p256_jac chosen;
    select_entry(chosen, table, point_table_size, magnitude);
    fe_cneg(chosen.y, negative);
    p256_jac_add(acc, acc, chosen);
  }
  out = acc;
}

void p256_mul_point_public(p256_jac& out, const p256_scalar& k, const p256_jac& point) {
  p256_jac table[point_table_size];
  make_point_table(table, point);
  p256_jac acc;
  infinity_point(acc);
  bool started = false;
  for (int i = point_digits - 1; i >= 0; --i) {
    if (started)
      for (int d = 0; d < point_window; ++d) p256_jac_double(acc, acc);
    uint32_t magnitude;
    uint64_t negative;
    booth_digit(k, i, point_window, magnitude, negative);
    if (magnitude == 0) continue;
    p256_jac chosen = table[magnitude - 1];
    fe_cneg(chosen.y, negative);
    if (!started) {
      acc = chosen;
      started = true;
    } else {
      p256_jac_add(acc, acc, chosen);
    }
  }
  out = acc;
}

void p256_mul_base_secret(p256_jac& out, const p256_scalar& k) {
  const base_table& table = get_base_table();
  p256_jac acc;
  infinity_point(acc);
  for (int i = 0; i < base_digits; ++i) {
    uint32_t magnitude;
    uint64_t negative;
    booth_digit(k, i, base_window, magnitude, negative);
    affine_entry chosen;
    select_entry(chosen, table.entry[i], base_table_size, magnitude);
    fe_cneg(chosen.y, negative);
    jac_add_affine(acc, acc, chosen);
  }
  out = acc;
}

void p256_mul_base_public(p256_jac& out, const p256_scalar& k) {
  const base_table& table = get_base_table();
  p256_jac acc;
  infinity_point(acc);
  for (int i = 0; i < base_digits; ++i) {
    uint32_t magnitude;
    uint64_t negative;
    booth_digit(k, i, base_window, magnitude, negative);
    if (magnitude == 0) continue;
    affine_entry chosen = table.entry[i][magnitude - 1];
    fe_cneg(chosen.y, negative);
    jac_add_affine(acc, acc, chosen);
  }
  out = acc;
}

void p256_scalar_from_bytes(p256_scalar& out, const uint8_t in[32]) {
  p256_fe v;
  p256_fe_from_bytes(v, in);
  memcpy(out.limb, v.limb, sizeof out.limb);
}

void p256_scalar_to_bytes(uint8_t out[32], const p256_scalar& in) {
  p256_fe v;
  memcpy(v.limb, in.limb, sizeof v.limb);
  p256_fe_to_bytes(out, v);
}

void p256_order_reduce_once(p256_scalar& a) { subtract_if_above(a.limb, a.limb, 0, order); }

bool p256_scalar_is_zero(const p256_scalar& a) {
  return zero_mask(a.limb[0] | a.limb[1] | a.limb[2] | a.limb[3]) != 0;
}

bool p256_scalar_below_order(const p256_scalar& a) {
  carry_t borrow = 0;
  for (int i = 0; i < 4; ++i) sub_borrow(a.limb[i], order[i], borrow);
  return borrow != 0;
}

// (a·b·R^-1)·R²·R^-1 = a·b mod n.
void p256_order_mul(p256_scalar& out, const p256_scalar& a, const p256_scalar& b) {
  uint64_t t[4];
  mont_mul_n(t, a.limb, b.limb);
  mont_mul_n(out.limb, t, r2_mod_n);
}

void p256_order_add(p256_scalar& out, const p256_scalar& a, const p256_scalar& b) {
  uint64_t s[4];
  carry_t carry = 0;
  for (int i = 0; i < 4; ++i) s[i] = add_carry(a.limb[i], b.limb[i], carry);
  subtract_if_above(out.limb, s, carry, order);
}

// Fixed 4-bit windows over n − 2. The exponent is public, so its digits may
// choose branches and table rows; the base's value chooses neither.
void p256_order_inverse(p256_scalar& out, const p256_scalar& a) {
  uint64_t table[16][4];
  memcpy(table[0], one_mont_n, sizeof table[0]);
  mont_mul_n(table[1], a.limb, r2_mod_n);
  for (int i = 2; i < 16; ++i) mont_mul_n(table[i], table[i - 1], table[1]);
  uint64_t acc[4];
  memcpy(acc, one_mont_n, sizeof acc);
  for (int nibble = 63; nibble >= 0; --nibble) {
    if (nibble != 63)
      for (int s = 0; s < 4; ++s) mont_mul_n(acc, acc, acc);
    const uint32_t digit =
        static_cast<uint32_t>(order_minus_2[nibble / 16] >> (4 * (nibble % 16))) & 15;
    if (digit != 0) mont_mul_n(acc, acc, table[digit]);
  }
  static constexpr uint64_t one[4] = {1, 0, 0, 0};
  mont_mul_n(out.limb, acc, one);
}
