// The TLS pseudo-random functions as `openssl kdf TLS1-PRF` computes them,
// for tests that check our derivations against an independent stack.
// Header-only, for tests; runs openssl as a child process.
#pragma once

#include <cctype>
#include <string>

#include "tests/crypto/peer_process.h"
#include "tests/support/python_peer.h"

namespace openssl_kdf {

// The PRF output as bytes, digest "SHA256" (TLS 1.2) or "MD5-SHA1" (TLS 1.0
// and 1.1); empty when openssl cannot run it.
inline std::string prf(const char* digest, const std::string& secret, const std::string& label_seed,
                       int length) {
  const std::string command = "openssl kdf -keylen " + std::to_string(length) + " -kdfopt digest:" + digest +
                              " -kdfopt hexsecret:" + python_peer::to_hex(secret) +
                              " -kdfopt hexseed:" + python_peer::to_hex(label_seed) + " TLS1-PRF 2>/dev/null";
  std::string hex;
  for (char c : peer_process::run(command))
    if (isxdigit(static_cast<unsigned char>(c))) hex.push_back(c);
  if (static_cast<int>(hex.size()) != 2 * length) return "";
  return python_peer::from_hex(hex);
}

inline bool available() { return !prf("SHA256", "k", "s", 4).empty(); }

}  // namespace openssl_kdf
