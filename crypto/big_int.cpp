// Arbitrary-precision integers. The magnitude lives in a str of 32-bit
// little-endian words; the arithmetic loads it into word arrays, works there
// and stores one new str per result. Division is Knuth's algorithm D; the
// modular exponentiation uses Montgomery multiplication on 64-bit limbs with
// a fixed window for odd moduli.
#include "crypto/big_int.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

// The magnitude's bytes are used directly as arrays of 32- and 64-bit limbs.
static_assert(std::endian::native == std::endian::little, "little-endian hosts only");

namespace {

using words = std::vector<uint32_t>;

// Copies the magnitude's words into out (which must hold word_count words).
inline void load_words(const big_int& a, uint32_t* out) {
  if (!a.magnitude.empty()) memcpy(out, a.magnitude.data(), static_cast<size_t>(a.magnitude.length()));
}

inline words get_words(const big_int& a) {
  words w(static_cast<size_t>(a.word_count()));
  load_words(a, w.data());
  return w;
}

inline int normal_length(const uint32_t* w, int n) {
  while (n > 0 && w[n - 1] == 0) --n;
  return n;
}

big_int make_value(bool negative, const uint32_t* w, int n) {
  n = normal_length(w, n);
  big_int r;
  if (n == 0) return r;
  r.magnitude = str(w, n * 4);
  r.negative = negative;
  return r;
}

inline big_int make_value(bool negative, const words& w) {
  return make_value(negative, w.data(), static_cast<int>(w.size()));
}

// Both normalised.
int compare_magnitudes(const big_int& a, const big_int& b) {
  const int na = a.word_count(), nb = b.word_count();
  if (na != nb) return na < nb ? -1 : 1;
  const unsigned char* pa = reinterpret_cast<const unsigned char*>(a.magnitude.data());
  const unsigned char* pb = reinterpret_cast<const unsigned char*>(b.magnitude.data());
  for (int i = na - 1; i >= 0; --i) {
    uint32_t x, y;
    memcpy(&x, pa + 4 * i, 4);
    memcpy(&y, pb + 4 * i, 4);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

big_int add_magnitudes(const big_int& a, const big_int& b, bool negative) {
  const big_int& longer = a.word_count() >= b.word_count() ? a : b;
  const big_int& shorter = a.word_count() >= b.word_count() ? b : a;
  const int nl = longer.word_count(), ns = shorter.word_count();
  words r(static_cast<size_t>(nl) + 1);
  words s(static_cast<size_t>(ns));
  load_words(longer, r.data());
  load_words(shorter, s.data());
  uint64_t carry = 0;
  for (int i = 0; i < nl; ++i) {
    carry += static_cast<uint64_t>(r[i]) + (i < ns ? s[i] : 0);
    r[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  r[nl] = static_cast<uint32_t>(carry);
  return make_value(negative, r);
}

// |a| - |b| with |a| >= |b|.
big_int subtract_magnitudes(const big_int& a, const big_int& b, bool negative) {
  const int na = a.word_count(), nb = b.word_count();
  words r(static_cast<size_t>(na));
  words s(static_cast<size_t>(nb));
  load_words(a, r.data());
  load_words(b, s.data());
  uint64_t borrow = 0;
  for (int i = 0; i < na; ++i) {
    const uint64_t d = static_cast<uint64_t>(r[i]) - (i < nb ? s[i] : 0) - borrow;
    r[i] = static_cast<uint32_t>(d);
    borrow = (d >> 32) & 1;
  }
  return make_value(negative, r);
}

big_int signed_add(const big_int& a, bool a_negative, const big_int& b, bool b_negative) {
  if (a.is_zero()) {
    big_int r = b;
    r.negative = b_negative && !b.is_zero();
    return r;
  }
  if (b.is_zero()) {
    big_int r = a;
    r.negative = a_negative;
    return r;
  }
  if (a_negative == b_negative) return add_magnitudes(a, b, a_negative);
  const int c = compare_magnitudes(a, b);
  if (c == 0) return big_int();
  if (c > 0) return subtract_magnitudes(a, b, a_negative);
  return subtract_magnitudes(b, a, b_negative);
}

void multiply_words(const uint32_t* a, int na, const uint32_t* b, int nb, uint32_t* r) {
  memset(r, 0, sizeof(uint32_t) * static_cast<size_t>(na + nb));
  for (int i = 0; i < na; ++i) {
    const uint64_t ai = a[i];
    if (ai == 0) continue;
    uint64_t carry = 0;
    for (int j = 0; j < nb; ++j) {
      carry += ai * b[j] + r[i + j];
      r[i + j] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    r[i + nb] = static_cast<uint32_t>(carry);
  }
}

inline int leading_zeros(uint32_t x) { return x == 0 ? 32 : __builtin_clz(x); }

// Knuth's algorithm D: u (nu words) divided by v (nv words, normalised, the
// top word non-zero). The quotient gets nu - nv + 1 words when q is not
// null; the remainder nv words when r is not null. Needs nu >= nv.
void divide_words(const uint32_t* u, int nu, const uint32_t* v, int nv, uint32_t* q, uint32_t* r) {
  if (nv == 1) {
    const uint64_t d = v[0];
    uint64_t rem = 0;
    for (int i = nu - 1; i >= 0; --i) {
      const uint64_t cur = (rem << 32) | u[i];
      if (q) q[i] = static_cast<uint32_t>(cur / d);
      rem = cur % d;
    }
    if (r) r[0] = static_cast<uint32_t>(rem);
    return;
  }
  const int s = leading_zeros(v[nv - 1]);
  words vn(static_cast<size_t>(nv));
  words un(static_cast<size_t>(nu) + 1);
  for (int i = nv - 1; i > 0; --i)
    vn[i] = s ? (v[i] << s) | (v[i - 1] >> (32 - s)) : v[i];
  vn[0] = v[0] << s;
  un[nu] = s ? u[nu - 1] >> (32 - s) : 0;
  for (int i = nu - 1; i > 0; --i)
    un[i] = s ? (u[i] << s) | (u[i - 1] >> (32 - s)) : u[i];
  un[0] = u[0] << s;
  const uint64_t top = vn[nv - 1], next = vn[nv - 2];
  for (int j = nu - nv; j >= 0; --j) {
    const uint64_t num = (static_cast<uint64_t>(un[j + nv]) << 32) | un[j + nv - 1];
    uint64_t qhat = num / top;
    uint64_t rhat = num % top;
    while (qhat >> 32 || qhat * next > ((rhat << 32) | un[j + nv - 2])) {
      --qhat;
      rhat += top;
      if (rhat >> 32) break;
    }
    // Multiply and subtract.
    int64_t borrow = 0;
    uint64_t carry = 0;
    for (int i = 0; i < nv; ++i) {
      const uint64_t p = qhat * vn[i] + carry;
      carry = p >> 32;
      const int64_t t = static_cast<int64_t>(un[i + j]) - borrow - static_cast<int64_t>(p & 0xffffffffu);
      un[i + j] = static_cast<uint32_t>(t);
      borrow = t < 0 ? 1 : 0;
    }
    const int64_t t = static_cast<int64_t>(un[j + nv]) - borrow - static_cast<int64_t>(carry);
    un[j + nv] = static_cast<uint32_t>(t);
    if (t < 0) {
      // qhat was one too large: add the divisor back.
      --qhat;
      uint64_t c = 0;
      for (int i = 0; i < nv; ++i) {
        c += static_cast<uint64_t>(un[i + j]) + vn[i];
        un[i + j] = static_cast<uint32_t>(c);
        c >>= 32;
      }
      un[j + nv] += static_cast<uint32_t>(c);
    }
    if (q) q[j] = static_cast<uint32_t>(qhat);
  }
  if (r) {
    for (int i = 0; i < nv; ++i)
      r[i] = s ? (un[i] >> s) | (un[i + 1] << (32 - s)) : un[i];
  }
}

// Remainder of |a| by |m|, as a normalised value (non-negative).
big_int remainder_magnitudes(const big_int& a, const big_int& m) {
  if (m.is_zero()) return big_int();
  if (compare_magnitudes(a, m) < 0) return a.abs();
  const words u = get_words(a), v = get_words(m);
  words r(v.size());
  divide_words(u.data(), static_cast<int>(u.size()), v.data(), static_cast<int>(v.size()), nullptr, r.data());
  return make_value(false, r);
}

// ---- Montgomery arithmetic on 64-bit limbs ----
//
// Multiplication and squaring interleave the product with the reduction
// column by column (product scanning, Koc's FIPS method): every 128-bit
// product goes into one three-word accumulator, which keeps the carry chain
// to one add-with-carry per word. The common RSA sizes get their own
// instances with a compile-time limb count.

using u128 = unsigned __int128;

struct accumulator {
  uint64_t lo = 0, mid = 0, hi = 0;

  inline void add_product(uint64_t x, uint64_t y) {
#if defined(__x86_64__) && defined(__GNUC__)
    // One multiply and three adds; compilers spill the carries otherwise.
    uint64_t low = x, high;
    asm("mulq %[y]\n\t"
        "addq %[low], %[lo]\n\t"
        "adcq %[high], %[mid]\n\t"
        "adcq $0, %[hi]"
        : [lo] "+r"(lo), [mid] "+r"(mid), [hi] "+r"(hi), [low] "+a"(low), [high] "=d"(high)
        : [y] "rm"(y)
        : "cc");
#else
    const u128 p = static_cast<u128>(x) * y;
    const u128 s = ((static_cast<u128>(mid) << 64) | lo) + p;
    hi += s < p;
    lo = static_cast<uint64_t>(s);
    mid = static_cast<uint64_t>(s >> 64);
#endif
  }
  // Adds twice the value of d.
  inline void add_doubled(const accumulator& d) {
    const uint64_t lo2 = d.lo << 1, mid2 = (d.mid << 1) | (d.lo >> 63), hi2 = (d.hi << 1) | (d.mid >> 63);
    const u128 add = (static_cast<u128>(mid2) << 64) | lo2;
    const u128 s = ((static_cast<u128>(mid) << 64) | lo) + add;
    hi += hi2 + (s < add);
    lo = static_cast<uint64_t>(s);
    mid = static_cast<uint64_t>(s >> 64);
  }
  inline void shift() {
    lo = mid;
    mid = hi;
    hi = 0;
  }
};

struct montgomery;
using mont_mul_fn = void (*)(const montgomery&, uint64_t*, const uint64_t*, const uint64_t*);
using mont_sqr_fn = void (*)(const montgomery&, uint64_t*, const uint64_t*);

struct montgomery {
  int n = 0;                      // limbs
  std::vector<uint64_t> m;        // modulus
  uint64_t minv = 0;              // -m^-1 mod 2^64
  std::vector<uint64_t> r2;       // R^2 mod m, R = 2^(64n)
  mutable std::vector<uint64_t> scratch;  // 2n limbs for the kernels
  mont_mul_fn mul = nullptr;
  mont_sqr_fn sqr = nullptr;
};

void to_limbs(const big_int& a, uint64_t* out, int n) {
  memset(out, 0, sizeof(uint64_t) * static_cast<size_t>(n));
  memcpy(out, a.magnitude.data(), static_cast<size_t>(a.magnitude.length()));
}

big_int from_limbs(const uint64_t* limbs, int n) {
  return make_value(false, reinterpret_cast<const uint32_t*>(limbs), 2 * n);
}

// r = x + over * R, reduced once by m (the value is below 2m).
inline void final_subtract(uint64_t* r, const uint64_t* x, uint64_t over, const uint64_t* m, int n) {
  bool subtract = over != 0;
  if (!subtract) {
    subtract = true;
    for (int i = n - 1; i >= 0; --i) {
      if (x[i] != m[i]) {
        subtract = x[i] > m[i];
        break;
      }
    }
  }
  if (subtract) {
    uint64_t borrow = 0;
    for (int i = 0; i < n; ++i) {
      const u128 d = static_cast<u128>(x[i]) - m[i] - borrow;
      r[i] = static_cast<uint64_t>(d);
      borrow = static_cast<uint64_t>(d >> 64) & 1;
    }
  } else {
    memcpy(r, x, sizeof(uint64_t) * static_cast<size_t>(n));
  }
}

// r = a * b / R mod m for a, b < m; r may alias a or b. N is the limb count,
// or 0 to take it from the context.
template <int N>
void mont_mul(const montgomery& ctx, uint64_t* r, const uint64_t* a, const uint64_t* b) {
  const int n = N > 0 ? N : ctx.n;
  const uint64_t* m = ctx.m.data();
  const uint64_t minv = ctx.minv;
  uint64_t* u = ctx.scratch.data();
  uint64_t* out = u + n;
  accumulator t;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < i; ++j) {
      t.add_product(a[j], b[i - j]);
      t.add_product(u[j], m[i - j]);
    }
    t.add_product(a[i], b[0]);
    u[i] = t.lo * minv;
    t.add_product(u[i], m[0]);
    t.shift();
  }
  for (int i = n; i < 2 * n; ++i) {
    for (int j = i - n + 1; j < n; ++j) {
      t.add_product(a[j], b[i - j]);
      t.add_product(u[j], m[i - j]);
    }
    out[i - n] = t.lo;
    t.shift();
  }
  final_subtract(r, out, t.lo, m, n);
}

// r = a * a / R mod m: each cross product once, doubled per column.
template <int N>
void mont_sqr(const montgomery& ctx, uint64_t* r, const uint64_t* a) {
  const int n = N > 0 ? N : ctx.n;
  const uint64_t* m = ctx.m.data();
  const uint64_t minv = ctx.minv;
  uint64_t* u = ctx.scratch.data();
  uint64_t* out = u + n;
  accumulator t;
  for (int i = 0; i < n; ++i) {
    accumulator cross;
    for (int j = 0; j < (i + 1) / 2; ++j) cross.add_product(a[j], a[i - j]);
    t.add_doubled(cross);
    if (i % 2 == 0) t.add_product(a[i / 2], a[i / 2]);
    for (int j = 0; j < i; ++j) t.add_product(u[j], m[i - j]);
    u[i] = t.lo * minv;
    t.add_product(u[i], m[0]);
    t.shift();
  }
  for (int i = n; i < 2 * n; ++i) {
    accumulator cross;
    for (int j = i - n + 1; j < (i + 1) / 2; ++j) cross.add_product(a[j], a[i - j]);
    t.add_doubled(cross);
    if (i % 2 == 0) t.add_product(a[i / 2], a[i / 2]);
    for (int j = i - n + 1; j < n; ++j) t.add_product(u[j], m[i - j]);
    out[i - n] = t.lo;
    t.shift();
  }
  final_subtract(r, out, t.lo, m, n);
}

template <int N>
void select_kernels(montgomery& ctx) {
  ctx.mul = mont_mul<N>;
  ctx.sqr = mont_sqr<N>;
}

void setup_montgomery(montgomery& ctx, const big_int& m) {
  const int n = (m.word_count() + 1) / 2;
  ctx.n = n;
  ctx.m.assign(static_cast<size_t>(n), 0);
  to_limbs(m, ctx.m.data(), n);
  const uint64_t m0 = ctx.m[0];
  uint64_t x = m0;  // correct to 3 bits for an odd m0; each step doubles them
  for (int i = 0; i < 5; ++i) x *= 2 - m0 * x;
  ctx.minv = 0 - x;
  ctx.scratch.assign(2 * static_cast<size_t>(n), 0);
  const big_int r2 = big_int_one << (128 * n);
  ctx.r2.assign(static_cast<size_t>(n), 0);
  to_limbs(remainder_magnitudes(r2, m), ctx.r2.data(), n);
  switch (n) {
    case 4: select_kernels<4>(ctx); break;
    case 8: select_kernels<8>(ctx); break;
    case 16: select_kernels<16>(ctx); break;
    case 24: select_kernels<24>(ctx); break;
    case 32: select_kernels<32>(ctx); break;
    case 48: select_kernels<48>(ctx); break;
    case 64: select_kernels<64>(ctx); break;
    default: select_kernels<0>(ctx); break;
  }
}

big_int mod_exp_montgomery(const big_int& base, const big_int& exponent, const big_int& m) {
  montgomery ctx;
  setup_montgomery(ctx, m);
  const int n = ctx.n;
  const size_t limbs = static_cast<size_t>(n);
  const int bits = exponent.bit_length();
  const int window = bits > 768 ? 6 : bits > 240 ? 5 : bits > 80 ? 4 : bits > 24 ? 3 : 1;
  const int table_size = 1 << window;
  std::vector<uint64_t> table(static_cast<size_t>(table_size) * limbs);
  std::vector<uint64_t> acc(limbs), x(limbs), one(limbs, 0);
  one[0] = 1;
  to_limbs(base % m, x.data(), n);
  // table[i] = base^i in Montgomery form.
  ctx.mul(ctx, &table[0], one.data(), ctx.r2.data());
  ctx.mul(ctx, &table[limbs], x.data(), ctx.r2.data());
  for (int i = 2; i < table_size; ++i) {
    uint64_t* entry = &table[static_cast<size_t>(i) * limbs];
    if (i % 2 == 0)
      ctx.sqr(ctx, entry, &table[static_cast<size_t>(i / 2) * limbs]);
    else
      ctx.mul(ctx, entry, entry - limbs, &table[limbs]);
  }
  // Fixed windows from the top; the first window loads instead of squaring.
  const words e = get_words(exponent);
  auto exponent_bits = [&](int pos) {  // window bits at pos, beyond the top as 0
    unsigned w = 0;
    for (int b = window - 1; b >= 0; --b) {
      const size_t i = static_cast<size_t>(pos + b);
      const uint32_t word = i / 32 < e.size() ? e[i / 32] : 0;
      w = (w << 1) | ((word >> (i % 32)) & 1);
    }
    return w;
  };
  int pos = ((bits + window - 1) / window) * window - window;
  memcpy(acc.data(), &table[exponent_bits(pos) * limbs], sizeof(uint64_t) * limbs);
  while (pos > 0) {
    pos -= window;
    const unsigned w = exponent_bits(pos);
    for (int s = 0; s < window; ++s) ctx.sqr(ctx, acc.data(), acc.data());
    if (w) ctx.mul(ctx, acc.data(), acc.data(), &table[w * limbs]);
  }
  ctx.mul(ctx, acc.data(), acc.data(), one.data());
  return from_limbs(acc.data(), n);
}

// Even moduli: plain square and multiply; no caller uses them on a hot path.
big_int mod_exp_plain(const big_int& base, const big_int& exponent, const big_int& m) {
  big_int r = big_int_one % m;
  big_int x = base % m;
  const int bits = exponent.bit_length();
  for (int i = 0; i < bits; ++i) {
    if (exponent.bit(i)) r = (r * x) % m;
    if (i + 1 < bits) x = (x * x) % m;
  }
  return r;
}

// Signed numbers for the binary inversion: sign and magnitude on 64-bit
// limbs, changed in place; the coefficients may grow past the starting
// capacity and then take more limbs.
struct signed_limbs {
  std::vector<uint64_t> w;
  int len = 0;  // limbs in use, the top one non-zero
  bool negative = false;

  signed_limbs(const big_int& v, int capacity) : w(static_cast<size_t>(capacity), 0) {
    memcpy(w.data(), v.magnitude.data(), static_cast<size_t>(v.magnitude.length()));
    len = (v.word_count() + 1) / 2;
    negative = v.negative;
  }
  bool is_zero() const { return len == 0; }
  bool is_even() const { return len == 0 || (w[0] & 1) == 0; }
  bool is_odd() const { return !is_even(); }
  bool is_one() const { return len == 1 && w[0] == 1 && !negative; }

  void halve() {
    for (int i = 0; i < len; ++i) w[i] = (w[i] >> 1) | (i + 1 < len ? w[i + 1] << 63 : 0);
    if (len > 0 && w[len - 1] == 0) --len;
    if (len == 0) negative = false;
  }

  static int compare_magnitudes(const signed_limbs& a, const signed_limbs& b) {
    if (a.len != b.len) return a.len < b.len ? -1 : 1;
    for (int i = a.len - 1; i >= 0; --i)
      if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
  }

  // this += b, or this -= b with subtract.
  void add(const signed_limbs& b, bool subtract) {
    if (b.len == 0) return;
    const bool b_negative = b.negative != subtract;
    if (len == 0 || negative == b_negative) {
      if (len == 0) negative = b_negative;
      const int n = std::max(len, b.len);
      if (static_cast<int>(w.size()) < n + 1) w.resize(static_cast<size_t>(n) + 1, 0);
      uint64_t carry = 0;
      for (int i = 0; i < n; ++i) {
        const u128 t = static_cast<u128>(w[i]) + (i < b.len ? b.w[i] : 0) + carry;
        w[i] = static_cast<uint64_t>(t);
        carry = static_cast<uint64_t>(t >> 64);
      }
      w[n] = carry;
      len = carry ? n + 1 : n;
      return;
    }
    const int c = compare_magnitudes(*this, b);
    if (c == 0) {
      for (int i = 0; i < len; ++i) w[i] = 0;
      len = 0;
      negative = false;
      return;
    }
    if (static_cast<int>(w.size()) < b.len) w.resize(static_cast<size_t>(b.len), 0);
    uint64_t borrow = 0;
    if (c > 0) {  // |this| - |b|, sign unchanged
      for (int i = 0; i < len; ++i) {
        const u128 t = static_cast<u128>(w[i]) - (i < b.len ? b.w[i] : 0) - borrow;
        w[i] = static_cast<uint64_t>(t);
        borrow = static_cast<uint64_t>(t >> 64) & 1;
      }
    } else {  // |b| - |this|, sign of b
      for (int i = 0; i < b.len; ++i) {
        const u128 t = static_cast<u128>(b.w[i]) - (i < len ? w[i] : 0) - borrow;
        w[i] = static_cast<uint64_t>(t);
        borrow = static_cast<uint64_t>(t >> 64) & 1;
      }
      len = b.len;
      negative = b_negative;
    }
    while (len > 0 && w[len - 1] == 0) --len;
  }

  big_int value() const {
    return make_value(negative, reinterpret_cast<const uint32_t*>(w.data()), 2 * len);
  }
};

}  // namespace

const big_int big_int_zero;
const big_int big_int_one(1);

big_int::big_int(int32_t value) {
  if (value == 0) return;
  negative = value < 0;
  const uint32_t a = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  magnitude = str(&a, 4);
}

big_int big_int::from_bytes(const str& bytes) {
  const int len = bytes.length();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  int skip = 0;
  while (skip < len && p[skip] == 0) ++skip;
  const int nbytes = len - skip;
  if (nbytes == 0) return big_int();
  const int nw = (nbytes + 3) / 4;
  words w(static_cast<size_t>(nw), 0);
  for (int i = 0; i < nbytes; ++i) {
    const int k = nbytes - 1 - i;  // byte index from the least significant end
    w[static_cast<size_t>(k / 4)] |= static_cast<uint32_t>(p[skip + i]) << (8 * (k % 4));
  }
  return make_value(false, w);
}

big_int big_int::from_element(const uint32_t w[9]) { return make_value(false, w, 9); }

str big_int::to_bytes(int32_t min_length) const {
  const int nw = word_count();
  int nbytes = 0;
  if (nw > 0) nbytes = 4 * (nw - 1) + (32 - leading_zeros(word(nw - 1)) + 7) / 8;
  const int total = nbytes > min_length ? nbytes : min_length;
  if (total == 0) return str();
  std::vector<char> buf(static_cast<size_t>(total), 0);
  const int pad = total - nbytes;
  const unsigned char* src = reinterpret_cast<const unsigned char*>(magnitude.data());
  for (int i = 0; i < nbytes; ++i) buf[static_cast<size_t>(pad + i)] = static_cast<char>(src[nbytes - 1 - i]);
  str out(buf.data(), total);
  return out;
}

int32_t big_int::to_int() const {
  if (is_zero()) return 0;
  const uint32_t w = word(0);
  return static_cast<int32_t>(negative ? 0u - w : w);
}

uint32_t big_int::word(int32_t i) const {
  if (i < 0 || i >= word_count()) return 0;
  uint32_t w;
  memcpy(&w, magnitude.data() + 4 * i, 4);
  return w;
}

bool big_int::is_even() const { return is_zero() || (magnitude.at(0) & 1) == 0; }

int big_int::bit(int32_t i) const {
  if (i < 0) return 0;
  return static_cast<int>((word(i / 32) >> (i % 32)) & 1);
}

int32_t big_int::bit_length() const {
  const int nw = word_count();
  if (nw == 0) return 0;
  return 32 * (nw - 1) + 32 - leading_zeros(word(nw - 1));
}

bool big_int::operator==(const big_int& other) const {
  return negative == other.negative && magnitude == other.magnitude;
}

bool big_int::operator==(int32_t value) const {
  if (value == 0) return is_zero();
  if (word_count() != 1 || negative != (value < 0)) return false;
  const uint32_t a = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  return word(0) == a;
}

bool big_int::operator<(const big_int& other) const {
  if (negative != other.negative) return negative;
  const int c = compare_magnitudes(*this, other);
  return negative ? c > 0 : c < 0;
}

big_int& big_int::operator+=(const big_int& other) {
  *this = *this + other;
  return *this;
}

big_int& big_int::operator-=(const big_int& other) {
  *this = *this - other;
  return *this;
}

big_int big_int::negate() const {
  big_int r = *this;
  if (!r.is_zero()) r.negative = !r.negative;
  return r;
}

big_int big_int::abs() const {
  big_int r = *this;
  r.negative = false;
  return r;
}

big_int operator+(const big_int& a, const big_int& b) { return signed_add(a, a.negative, b, b.negative); }

big_int operator-(const big_int& a, const big_int& b) { return signed_add(a, a.negative, b, !b.negative); }

big_int operator*(const big_int& a, const big_int& b) {
  if (a.is_zero() || b.is_zero()) return big_int();
  const int na = a.word_count(), nb = b.word_count();
  words wa = get_words(a), wb = get_words(b);
  words r(static_cast<size_t>(na + nb));
  multiply_words(wa.data(), na, wb.data(), nb, r.data());
  return make_value(a.negative != b.negative, r);
}

big_int operator/(const big_int& a, const big_int& b) {
  if (b.is_zero() || compare_magnitudes(a, b) < 0) return big_int();
  const words u = get_words(a), v = get_words(b);
  words q(u.size() - v.size() + 1);
  divide_words(u.data(), static_cast<int>(u.size()), v.data(), static_cast<int>(v.size()), q.data(), nullptr);
  return make_value(a.negative != b.negative, q);
}

big_int operator%(const big_int& a, const big_int& m) {
  big_int r = remainder_magnitudes(a, m);
  if (a.negative && !r.is_zero()) return subtract_magnitudes(m, r, false);
  return r;
}

big_int operator<<(const big_int& a, int32_t n) {
  if (n <= 0 || a.is_zero()) return a;
  const int q = n / 32, s = n % 32;
  const int na = a.word_count();
  words r(static_cast<size_t>(na + q + 1), 0);
  words w = get_words(a);
  uint32_t carry = 0;
  for (int i = 0; i < na; ++i) {
    r[static_cast<size_t>(i + q)] = s ? (w[i] << s) | carry : w[i];
    carry = s ? w[i] >> (32 - s) : 0;
  }
  r[static_cast<size_t>(na + q)] = carry;
  return make_value(a.negative, r);
}

big_int operator>>(const big_int& a, int32_t n) {
  if (n <= 0 || a.is_zero()) return a;
  const int q = n / 32, s = n % 32;
  const int na = a.word_count();
  if (q >= na) return big_int();
  words w = get_words(a);
  words r(static_cast<size_t>(na - q));
  for (int i = 0; i < na - q; ++i) {
    const uint32_t lo = w[static_cast<size_t>(i + q)];
    const uint32_t hi = i + q + 1 < na ? w[static_cast<size_t>(i + q + 1)] : 0;
    r[static_cast<size_t>(i)] = s ? (lo >> s) | (hi << (32 - s)) : lo;
  }
  return make_value(a.negative, r);
}

big_int mod_exp(const big_int& base, const big_int& exponent, const big_int& m) {
  if (exponent.is_zero()) return big_int_one;
  if (m.is_zero() || m.negative) return big_int();
  if (m == 1) return big_int();
  if (m.is_odd()) return mod_exp_montgomery(base, exponent, m);
  return mod_exp_plain(base, exponent, m);
}

big_int mod_inverse(const big_int& a, const big_int& m) {
  if (m.is_zero() || m.negative) return big_int();
  const int limbs = (std::max(a.word_count(), m.word_count()) + 1) / 2 + 2;
  if (m.is_odd()) {
    // x = A*v and y = B*v modulo m throughout.
    if (a.is_zero()) return big_int();
    const signed_limbs u(m, limbs);
    signed_limbs x(m, limbs), y(a.abs(), limbs), A(big_int(), limbs), B(big_int_one, limbs);
    // Halves z while it is even, keeping its coefficient c in step.
    auto halve = [&u](signed_limbs& z, signed_limbs& c) {
      while (z.is_even()) {
        z.halve();
        if (c.is_odd()) c.add(u, true);
        c.halve();
      }
    };
    while (!x.is_zero()) {
      halve(x, A);
      halve(y, B);
      if (signed_limbs::compare_magnitudes(x, y) >= 0) {
        x.add(y, true);
        A.add(B, true);
      } else {
        y.add(x, true);
        B.add(A, true);
      }
    }
    if (!y.is_one()) return big_int();
    while (B.negative) B.add(u, false);
    big_int r = B.value();
    return a.negative ? r.negate() : r;
  }
  // Even m: the binary extended Euclidean algorithm with four coefficients.
  if (a.is_even()) return big_int();
  const signed_limbs u(a.abs(), limbs), v(m, limbs);
  signed_limbs x = u, y = v, A(big_int_one, limbs), B(big_int(), limbs), C(big_int(), limbs),
               D(big_int_one, limbs);
  // Halves z while it is even and not zero, keeping its two coefficients
  // c1 (of u) and c2 (of v) in step.
  auto halve = [&u, &v](signed_limbs& z, signed_limbs& c1, signed_limbs& c2) {
    while (!z.is_zero() && z.is_even()) {
      z.halve();
      if (c1.is_odd() || c2.is_odd()) {
        c1.add(v, false);
        c2.add(u, true);
      }
      c1.halve();
      c2.halve();
    }
  };
  while (!x.is_zero()) {
    halve(x, A, B);
    halve(y, C, D);
    if (signed_limbs::compare_magnitudes(x, y) >= 0) {
      x.add(y, true);
      A.add(C, true);
      B.add(D, true);
    } else {
      y.add(x, true);
      C.add(A, true);
      D.add(B, true);
    }
  }
  return y.is_one() ? C.value() : big_int();
}
