// Conversions between str and std::string and random byte strings, for the
// digest, HMAC, RC4 and SHA-512 crypt tests.
#pragma once

#include <random>
#include <string>

#include "foundation/str.h"
#include "tests/crypto/peer_process.h"

namespace byte_strings {

inline std::string to_std(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }
inline str S(const std::string& s) { return str(s.data(), static_cast<int32_t>(s.size())); }
inline std::string hex(const str& s) { return peer_process::to_hex(to_std(s)); }
inline str unhex(const std::string& h) { return S(peer_process::from_hex(h)); }

inline std::string random_string(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

}  // namespace byte_strings
