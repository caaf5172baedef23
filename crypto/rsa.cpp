// RSA primitives and PKCS#1 v1.5 signatures on big_int. Private operations
// use the Chinese remainder form when the key carries its primes, which
// halves the length of both exponentiations.
#include "crypto/rsa.h"

#include <map>

#include "foundation/log.h"

namespace {

// Public exponent -> modulus -> signature -> recovered block.
std::map<str, std::map<str, std::map<str, str>>> rsa_cache;

big_int private_operation(const rsa_key& key, const big_int& x) {
  if (!key.dp.is_zero() && !key.dq.is_zero()) {
    const big_int x1 = mod_exp(x, key.dp, key.p);
    const big_int x2 = mod_exp(x, key.dq, key.q);
    return (x1 * key.crt_p + x2 * key.crt_q) % key.n;
  }
  return mod_exp(x, key.d, key.n);
}

int32_t block_length(const rsa_key& key) { return (key.n.bit_length() + 7) / 8; }

void log_large_key(int32_t k) {
  if (8 * k > 2048 && should_log(log_cat_tls, 4))
    log_add_message_global(log_cat_tls, 4, 0,
                           str::format("Generating RSA signature for %d bits", fmt_int(8 * k)),
                           empty_str);
}

// 0x00 0x01, 0xFF padding, 0x00, then the parts: exactly k bytes, or empty
// when the parts leave no room for the framing.
str signature_block(int32_t k, const str& first, const str& second) {
  const int32_t padding = k - first.length() - second.length() - 3;
  if (padding < 0) return str();
  str block;
  block.reserve(k);
  block.append_char('\x00');
  block.append_char('\x01');
  block += str::str_repeat_uchar(0xff, padding);
  block.append_char('\x00');
  block += first;
  block += second;
  return block;
}

str sign(const rsa_key& key, const str& first, const str& second) {
  const int32_t k = block_length(key);
  log_large_key(k);
  const str block = signature_block(k, first, second);
  if (block.empty()) return block;
  return private_operation(key, big_int::from_bytes(block)).to_bytes(k);
}

}  // namespace

void rsa_set_public_key(rsa_key& key, const str& e, const str& n) {
  key.e = big_int::from_bytes(e);
  key.n = big_int::from_bytes(n);
}

void rsa_set_private_key(rsa_key& key, const str& d, const str& e, const str& n, const str& p,
                         const str& q) {
  key.d = big_int::from_bytes(d);
  key.e = big_int::from_bytes(e);
  key.n = big_int::from_bytes(n);
  key.p = big_int::from_bytes(p);
  key.q = big_int::from_bytes(q);
  if (key.p.is_zero()) {
    // A key object set again without its primes must not keep the CRT
    // values of an earlier key.
    key.dp = key.dq = key.crt_p = key.crt_q = big_int();
    return;
  }
  key.dp = key.d % (key.p - big_int_one);
  key.dq = key.d % (key.q - big_int_one);
  key.crt_p = (mod_inverse(key.q, key.p) * key.q) % key.n;
  key.crt_q = (mod_inverse(key.p, key.q) * key.p) % key.n;
}

str rsa_encrypt_raw(const rsa_key& key, const str& block) {
  return mod_exp(big_int::from_bytes(block), key.e, key.n).to_bytes(block.length());
}

str rsa_decrypt_raw(const rsa_key& key, const str& block) {
  return private_operation(key, big_int::from_bytes(block)).to_bytes(block.length());
}

str rsa_recover_block(const str& exponent, const str& modulus, const str& signature,
                      bool use_cache) {
  if (exponent.length() > 3 || modulus.length() > 512) {
    if (should_log(log_cat_tls, 5))
      log_add_message_global(
          log_cat_tls, 5, 0,
          str::format("Rejecting certificate with %d bits", fmt_int(8 * modulus.length())),
          empty_str);
    return str();
  }
  if (signature.empty()) return str();
  if (use_cache) {
    auto by_exponent = rsa_cache.find(exponent);
    if (by_exponent != rsa_cache.end()) {
      auto by_modulus = by_exponent->second.find(modulus);
      if (by_modulus != by_exponent->second.end()) {
        auto found = by_modulus->second.find(signature);
        if (found != by_modulus->second.end()) return found->second;
      }
    }
  }
  const str block = mod_exp(big_int::from_bytes(signature), big_int::from_bytes(exponent),
                            big_int::from_bytes(modulus))
                        .to_bytes(0);
  if (use_cache) rsa_cache[exponent][modulus][signature] = block;
  return block;
}

str rsa_sign_block(const rsa_key& key, const str& data) { return sign(key, data, empty_str); }

str rsa_sign_digest(const rsa_key& key, const str& digest, const str& digest_info_header) {
  return sign(key, digest_info_header, digest);
}

str rsa_cache_statistics() {
  int32_t total = 0;
  for (const auto& by_exponent : rsa_cache)
    for (const auto& by_modulus : by_exponent.second)
      total += static_cast<int32_t>(by_modulus.second.size());
  return str::format("{\"cache:\":%j}", fmt_int(total));
}
