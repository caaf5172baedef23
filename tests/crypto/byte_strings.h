// Conversions between str and std::string and random byte strings, for the
// digest, HMAC, RC4 and SHA-512 crypt tests.
#pragma once

#include <random>
#include <string>

#include "foundation/str.h"
#include "tests/crypto/peer_process.h"
#include "tests/support/test_util.h"

namespace byte_strings {

using ::to_std;
inline str S(const std::string& s) { return from_std(s); }
inline std::string hex(const str& s) { return peer_process::to_hex(to_std(s)); }
inline str unhex(const std::string& h) { return S(peer_process::from_hex(h)); }

inline std::string random_string(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

}  // namespace byte_strings
