#include "crypto/rsa_keygen.h"

#include <cstring>

#include "foundation/log.h"
#include "foundation/str_util.h"

namespace {

constexpr uint32_t public_exponent = 65537;
// Candidates are random, not chosen by an adversary, so the average-case
// bounds of Damgard, Landrock and Pomerance apply: 5 rounds leave an error
// below 2^-128 for primes of 476 bits and more (every size made here). Two
// more rounds cost little next to the search.
constexpr int prime_rounds = 7;
constexpr int small_prime_count = 512;

struct small_primes {
  uint32_t value[small_prime_count];
  small_primes() {
    int count = 0;
    for (uint32_t candidate = 3; count < small_prime_count; candidate += 2) {
      bool prime = true;
      for (int i = 0; i < count && value[i] * value[i] <= candidate; i++)
        if (candidate % value[i] == 0) {
          prime = false;
          break;
        }
      if (prime) value[count++] = candidate;
    }
  }
};
const small_primes sieve_primes;

uint32_t bytes_mod(const str& bytes, uint32_t m) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  uint64_t r = 0;
  for (int32_t i = 0; i < bytes.length(); i++) r = ((r << 8) | p[i]) % m;
  return static_cast<uint32_t>(r);
}

// A uniformly drawn value in 2..n-2.
big_int random_base(const big_int& n) {
  const big_int span = n - big_int(3);
  const int32_t length = (n.bit_length() + 7) / 8 + 8;  // 64 spare bits keep the bias negligible
  return big_int::from_bytes(random_bytes(length)) % span + big_int(2);
}

big_int gcd(big_int a, big_int b) {
  while (!b.is_zero()) {
    big_int r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// A probable prime of exactly `bits` bits with its top two bits set and
// p - 1 prime to the public exponent: a random odd start, then the next
// value in steps of 2 that no small prime divides, tested in full.
big_int generate_prime(int32_t bits) {
  const int32_t length = bits / 8;
  for (;;) {
    str start = random_bytes(length);
    char* p = start.writable_data();
    p[0] = static_cast<char>(static_cast<unsigned char>(p[0]) | 0xC0);
    p[length - 1] = static_cast<char>(static_cast<unsigned char>(p[length - 1]) | 1);
    uint32_t residue[small_prime_count];
    for (int i = 0; i < small_prime_count; i++)
      residue[i] = bytes_mod(start, sieve_primes.value[i]);
    const uint32_t exponent_residue = bytes_mod(start, public_exponent);
    // Stepping stays far below the point where the top bits could change.
    for (uint32_t delta = 0; delta < (1u << 20); delta += 2) {
      bool divisible = false;
      for (int i = 0; i < small_prime_count && !divisible; i++)
        divisible = (residue[i] + delta) % sieve_primes.value[i] == 0;
      if (divisible || (exponent_residue + delta) % public_exponent == 1) continue;
      const big_int candidate = big_int::from_bytes(start) + big_int(static_cast<int32_t>(delta));
      if (rsa_probable_prime(candidate, prime_rounds)) return candidate;
    }
  }
}

}  // namespace

bool rsa_probable_prime(const big_int& n, int rounds) {
  if (n.is_even() || n <= big_int(3)) return false;
  const big_int n_minus_one = n - big_int_one;
  int32_t s = 0;
  while (n_minus_one.bit(s) == 0) s++;
  const big_int d = n_minus_one >> s;
  for (int round = 0; round < rounds; round++) {
    big_int x = mod_exp(random_base(n), d, n);
    if (x == big_int_one || x == n_minus_one) continue;
    bool witness = true;
    for (int32_t i = 1; i < s && witness; i++) {
      x = (x * x) % n;
      if (x == n_minus_one) witness = false;
    }
    if (witness) return false;
  }
  return true;
}

bool rsa_key_consistent(const rsa_key& key) {
  const int32_t length = (key.n.bit_length() + 7) / 8 - 1;
  if (length < 1 || key.e.is_zero() || key.d.is_zero()) return false;
  // The raw operations pad to their input's length, and a value below n
  // may need one byte more than the probe: compare the numbers.
  const str probe = random_bytes(length);
  const str back = rsa_encrypt_raw(key, rsa_decrypt_raw(key, probe));
  return big_int::from_bytes(back) == big_int::from_bytes(probe);
}

bool rsa_generate_key(rsa_key& key, int32_t bits) {
  if (bits < 1024 || bits > 4096 || bits % 16 != 0) return false;
  const big_int e(static_cast<int32_t>(public_exponent));
  // Only a fault in the arithmetic fails the check below every time; a
  // bounded number of attempts turns that into an error instead of a hang.
  for (int attempt = 0; attempt < 16; attempt++) {
    const big_int p = generate_prime(bits / 2);
    const big_int q = generate_prime(bits / 2);
    // Primes this close would let a factoring by Fermat's method succeed.
    const big_int distance = (p > q ? p - q : q - p);
    if (distance.bit_length() <= bits / 2 - 100) continue;
    const big_int p1 = p - big_int_one;
    const big_int q1 = q - big_int_one;
    const big_int lambda = (p1 * q1) / gcd(p1, q1);
    const big_int d = mod_inverse(e, lambda) % lambda;
    const big_int n = p * q;
    if (n.bit_length() != bits || d.is_zero()) continue;
    rsa_set_private_key(key, d.to_bytes(), e.to_bytes(), n.to_bytes(), p.to_bytes(), q.to_bytes());
    // A key that does not undo itself must never leave this function.
    if (!rsa_key_consistent(key)) {
      if (should_log(log_cat_tls, 2))
        log_add_message_global(log_cat_tls, 2, 0, str("Generated RSA key failed its check"),
                               empty_str);
      continue;
    }
    return true;
  }
  key = rsa_key();
  return false;
}
