// big_int: the arbitrary-precision signed integer of the cryptography.
//
// RSA keeps its keys in it, the P-256 code its scalars, the group order and
// the inversion of field elements. A value is a negative flag and a str
// magnitude of unsigned 32-bit words, least significant word first, each in
// little-endian byte order, with no most significant zero word; zero is the
// empty magnitude and is never negative. Numbers enter and leave as
// big-endian byte strings.
//
// Values are plain values owned by whoever holds them; copies share the
// magnitude's buffer as all str copies do, and every operation returns a new
// value. A value is used by one thread at a time; the two constants below are
// built before main and only read afterwards, from any thread. Internally the
// arithmetic runs on machine words; nothing here is constant-time.
#pragma once

#include <cstdint>

#include "foundation/str.h"

class big_int {
 public:
  bool negative = false;
  str magnitude;

  big_int() = default;
  explicit big_int(int32_t value);

  // Big-endian bytes, any length, leading zero bytes allowed; never negative.
  static big_int from_bytes(const str& bytes);
  // Words 0 to 8 of a P-256 field element, least significant first.
  static big_int from_element(const uint32_t words[9]);
  // Big-endian magnitude without leading zero bytes, left-padded with zero
  // bytes to min_length; never truncated; the sign is not written.
  str to_bytes(int32_t min_length = 0) const;
  // Least significant word as a signed integer, negated for a negative value.
  int32_t to_int() const;

  bool is_zero() const { return magnitude.empty(); }
  bool is_even() const;
  bool is_odd() const { return !is_even(); }
  int bit(int32_t i) const;  // 0 or 1; 0 beyond the top word
  int32_t bit_length() const;
  int32_t word_count() const { return magnitude.length() / 4; }
  uint32_t word(int32_t i) const;  // 0 beyond the top word

  bool operator==(const big_int& other) const;
  bool operator!=(const big_int& other) const { return !(*this == other); }
  bool operator==(int32_t value) const;
  bool operator!=(int32_t value) const { return !(*this == value); }
  bool operator<(const big_int& other) const;
  bool operator>(const big_int& other) const { return other < *this; }
  bool operator<=(const big_int& other) const { return !(other < *this); }
  bool operator>=(const big_int& other) const { return !(*this < other); }

  big_int& operator+=(const big_int& other);
  big_int& operator-=(const big_int& other);
  big_int negate() const;  // the value with its sign flipped (zero stays zero)
  big_int abs() const;

  friend big_int operator+(const big_int& a, const big_int& b);
  friend big_int operator-(const big_int& a, const big_int& b);
  friend big_int operator*(const big_int& a, const big_int& b);
  // Quotient truncated toward zero; a zero divisor gives zero.
  friend big_int operator/(const big_int& a, const big_int& b);
  // Remainder in 0..m-1 for a positive m, whatever the sign of a; a zero
  // modulus gives zero.
  friend big_int operator%(const big_int& a, const big_int& m);
  // Shifts of the magnitude that keep the sign; n <= 0 changes nothing.
  friend big_int operator<<(const big_int& a, int32_t n);
  friend big_int operator>>(const big_int& a, int32_t n);
};

// base^|exponent| mod m; an exponent of zero gives 1 whatever m is.
// A zero or negative m gives zero otherwise.
big_int mod_exp(const big_int& base, const big_int& exponent, const big_int& m);
// Inverse of value modulo m, or zero when there is none (also for m <= 0).
// The result is congruent to the inverse but not always reduced: for an odd m
// it is the non-negative inverse of |value| (occasionally m or more), negated
// for a negative value; for an even m it is the inverse of |value| and may be
// negative or m or more. Reduce with % where a residue is needed.
big_int mod_inverse(const big_int& value, const big_int& m);

extern const big_int big_int_zero;
extern const big_int big_int_one;
