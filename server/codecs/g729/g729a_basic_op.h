// Fixed-point basic operators of the G.729 Annex A codec: 16-bit and 32-bit
// saturating arithmetic that raises the process-wide Overflow flag exactly
// where the Recommendation's operators do, plus the double-precision
// helpers. Pure functions apart from Overflow and Carry; inline because the
// filter and search loops run them per sample.
#pragma once

#include "server/codecs/g729/g729a_tables.h"

namespace g729a {

constexpr Word32 MAX_32 = 0x7fffffff;
constexpr Word32 MIN_32 = static_cast<Word32>(0x80000000u);
constexpr Word16 MAX_16 = 0x7fff;
constexpr Word16 MIN_16 = static_cast<Word16>(0x8000);

// Process-wide flags of the operators; one frame runs at a time.
extern int Overflow;
extern int Carry;

inline Word16 sature(Word32 v) {
  if (v > 0x7fff) {
    Overflow = 1;
    return MAX_16;
  }
  if (v < -32768) {
    Overflow = 1;
    return MIN_16;
  }
  return static_cast<Word16>(v);
}
inline Word16 add(Word16 a, Word16 b) { return sature(static_cast<Word32>(a) + b); }
inline Word16 sub(Word16 a, Word16 b) { return sature(static_cast<Word32>(a) - b); }
inline Word16 abs_s(Word16 a) {
  if (a == MIN_16) return MAX_16;
  return a < 0 ? static_cast<Word16>(-a) : a;
}
inline Word16 negate(Word16 a) {
  return a == MIN_16 ? MAX_16 : static_cast<Word16>(-a);
}
inline Word16 extract_h(Word32 v) { return static_cast<Word16>(v >> 16); }
inline Word16 extract_l(Word32 v) { return static_cast<Word16>(v); }
inline Word32 L_deposit_h(Word16 a) {
  return static_cast<Word32>(static_cast<uint32_t>(static_cast<Word32>(a)) << 16);
}
inline Word32 L_deposit_l(Word16 a) { return a; }

Word16 shl(Word16 a, Word16 n);
inline Word16 shr(Word16 a, Word16 n) {
  if (n < 0) return shl(a, static_cast<Word16>(-n));
  if (n >= 15) return a < 0 ? -1 : 0;
  return static_cast<Word16>(a >> n);
}
inline Word16 shl(Word16 a, Word16 n) {
  if (n < 0) return shr(a, static_cast<Word16>(-n));
  Word32 r = static_cast<Word32>(a) * (static_cast<Word32>(1) << (n > 15 ? 15 : n));
  if ((n > 15 && a != 0) || r != static_cast<Word16>(r)) {
    Overflow = 1;
    return a > 0 ? MAX_16 : MIN_16;
  }
  return static_cast<Word16>(r);
}
inline Word16 mult(Word16 a, Word16 b) {
  Word32 p = (static_cast<Word32>(a) * b) >> 15;
  return sature(p);
}
inline Word16 mult_r(Word16 a, Word16 b) {
  Word32 p = (static_cast<Word32>(a) * b + 0x4000) >> 15;
  return sature(p);
}
inline Word32 L_mult(Word16 a, Word16 b) {
  Word32 p = static_cast<Word32>(a) * b;
  if (p != 0x40000000) return p * 2;
  Overflow = 1;
  return MAX_32;
}
inline Word32 L_add(Word32 a, Word32 b) {
  Word32 s = static_cast<Word32>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
  if (((a ^ b) & MIN_32) == 0 && ((s ^ a) & MIN_32) != 0) {
    Overflow = 1;
    return a < 0 ? MIN_32 : MAX_32;
  }
  return s;
}
inline Word32 L_sub(Word32 a, Word32 b) {
  Word32 s = static_cast<Word32>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
  if (((a ^ b) & MIN_32) != 0 && ((s ^ a) & MIN_32) != 0) {
    Overflow = 1;
    return a < 0 ? MIN_32 : MAX_32;
  }
  return s;
}
inline Word32 L_negate(Word32 a) { return a == MIN_32 ? MAX_32 : -a; }
inline Word32 L_abs(Word32 a) {
  if (a == MIN_32) return MAX_32;
  return a < 0 ? -a : a;
}
inline Word32 L_mac(Word32 acc, Word16 a, Word16 b) { return L_add(acc, L_mult(a, b)); }
inline Word32 L_msu(Word32 acc, Word16 a, Word16 b) { return L_sub(acc, L_mult(a, b)); }

Word32 L_shl(Word32 v, Word16 n);
inline Word32 L_shr(Word32 v, Word16 n) {
  if (n < 0) return L_shl(v, static_cast<Word16>(-n));
  if (n >= 31) return v < 0 ? -1 : 0;
  return v >> n;
}
inline Word32 L_shl(Word32 v, Word16 n) {
  if (n <= 0) return L_shr(v, static_cast<Word16>(-n));
  for (; n > 0; n--) {
    if (v > 0x3fffffff) {
      Overflow = 1;
      return MAX_32;
    }
    if (v < static_cast<Word32>(0xc0000000u)) {
      Overflow = 1;
      return MIN_32;
    }
    v *= 2;
  }
  return v;
}
inline Word16 round(Word32 v) { return extract_h(L_add(v, 0x00008000)); }
inline Word16 mac_r(Word32 acc, Word16 a, Word16 b) { return round(L_mac(acc, a, b)); }
inline Word16 msu_r(Word32 acc, Word16 a, Word16 b) { return round(L_msu(acc, a, b)); }
inline Word16 shr_r(Word16 a, Word16 n) {
  if (n > 15) return 0;
  Word16 r = shr(a, n);
  if (n > 0 && (a & (1 << (n - 1))) != 0) r++;
  return r;
}
inline Word32 L_shr_r(Word32 v, Word16 n) {
  if (n > 31) return 0;
  Word32 r = L_shr(v, n);
  if (n > 0 && (v & (static_cast<Word32>(1) << (n - 1))) != 0) r++;
  return r;
}
inline Word16 norm_s(Word16 a) {
  if (a == 0) return 0;
  if (a == -1) return 15;
  if (a < 0) a = static_cast<Word16>(~a);
  Word16 n = 0;
  for (; a < 0x4000; n++) a = static_cast<Word16>(a << 1);
  return n;
}
inline Word16 norm_l(Word32 v) {
  if (v == 0) return 0;
  if (v == -1) return 31;
  if (v < 0) v = ~v;
  return static_cast<Word16>(__builtin_clz(static_cast<uint32_t>(v)) - 1);
}
// a / b in Q15 for 0 <= a <= b, b > 0; equal values give 32767.
inline Word16 div_s(Word16 a, Word16 b) {
  if (a == 0 || b <= 0 || a < 0) return 0;
  if (a == b) return MAX_16;
  Word32 num = a, den = b;
  Word16 out = 0;
  for (int i = 0; i < 15; i++) {
    out = static_cast<Word16>(out << 1);
    num <<= 1;
    if (num >= den) {
      num -= den;
      out++;
    }
  }
  return out;
}

// Chains of L_mac / L_msu over whole vectors. When the magnitudes of the
// start value and every term add up to no more than 2^31 - 1, no partial sum
// can saturate and the exact sum is the chain's result, with Overflow left
// alone as the chain would leave it; otherwise the chain runs step by step.
// The fast case is the usual one and vectorises.
inline Word32 L_mac_n(Word32 acc, const Word16* x, const Word16* y, int n) {
  int64_t sum = 0, mag = 0;
  for (int i = 0; i < n; i++) {
    const int32_t p = static_cast<int32_t>(x[i]) * y[i];
    sum += p;
    mag += p < 0 ? -static_cast<int64_t>(p) : p;
  }
  const int64_t start = acc < 0 ? -static_cast<int64_t>(acc) : acc;
  if (start + 2 * mag <= MAX_32) return static_cast<Word32>(acc + 2 * sum);
  for (int i = 0; i < n; i++) acc = L_mac(acc, x[i], y[i]);
  return acc;
}
// The same over every other element of x and y.
inline Word32 L_mac_n2(Word32 acc, const Word16* x, const Word16* y, int n) {
  int64_t sum = 0, mag = 0;
  for (int i = 0; i < n; i += 2) {
    const int32_t p = static_cast<int32_t>(x[i]) * y[i];
    sum += p;
    mag += p < 0 ? -static_cast<int64_t>(p) : p;
  }
  const int64_t start = acc < 0 ? -static_cast<int64_t>(acc) : acc;
  if (start + 2 * mag <= MAX_32) return static_cast<Word32>(acc + 2 * sum);
  for (int i = 0; i < n; i += 2) acc = L_mac(acc, x[i], y[i]);
  return acc;
}

// Carry operators: add or subtract with the carry bit of the previous one.
Word32 L_add_c(Word32 a, Word32 b);
Word32 L_sub_c(Word32 a, Word32 b);
Word32 L_macNs(Word32 acc, Word16 a, Word16 b);
Word32 L_msuNs(Word32 acc, Word16 a, Word16 b);
Word32 L_sat(Word32 v);

// Double precision: a 32-bit value as hi (Q15 top) and lo (15 more bits).
inline void L_Extract(Word32 v, Word16* hi, Word16* lo) {
  *hi = extract_h(v);
  *lo = extract_l(L_msu(L_shr(v, 1), *hi, 16384));
}
inline Word32 L_Comp(Word16 hi, Word16 lo) {
  return L_mac(L_deposit_h(hi), lo, 1);
}
inline Word32 Mpy_32(Word16 hi1, Word16 lo1, Word16 hi2, Word16 lo2) {
  Word32 v = L_mult(hi1, hi2);
  v = L_mac(v, mult(hi1, lo2), 1);
  return L_mac(v, mult(lo1, hi2), 1);
}
inline Word32 Mpy_32_16(Word16 hi, Word16 lo, Word16 n) {
  return L_mac(L_mult(hi, n), mult(lo, n), 1);
}
Word32 Div_32(Word32 num, Word16 denom_hi, Word16 denom_lo);

}  // namespace g729a
