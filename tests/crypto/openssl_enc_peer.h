// Runs batches of `openssl enc` as the reference for the AES tests: every
// case is written to a file in a fresh temporary directory, one shell
// script ciphers them all, and the outputs are read back. One process start
// for the whole batch keeps the tests quick.
#pragma once

#include <string>
#include <vector>

#include "tests/crypto/peer_process.h"

namespace openssl_enc_peer {

struct enc_case {
  std::string cipher;  // e.g. "aes-128-cbc"
  std::string key;     // raw bytes
  std::string iv;      // raw bytes
  std::string flags;   // e.g. "-nopad", "-d"
  std::string input;   // raw bytes
};

// The output of each case; false when openssl is missing or a case failed.
inline bool run_batch(const std::vector<enc_case>& cases, std::vector<std::string>& outputs) {
  outputs.clear();
  if (!peer_process::on_path("openssl")) return false;
  temp_dir dir("crypto_peer_");
  if (dir.path().empty()) return false;
  std::string script = "set -e\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    const enc_case& c = cases[i];
    const std::string in = dir.file("in" + std::to_string(i));
    const std::string out = dir.file("out" + std::to_string(i));
    if (!write_file_text(in, c.input)) return false;
    script += "openssl enc -" + c.cipher + " -K " + peer_process::to_hex(c.key) + " -iv " +
              peer_process::to_hex(c.iv) + " " + c.flags + " -in " + in + " -out " + out + "\n";
  }
  if (!write_file_text(dir.file("run.sh"), script)) return false;
  int status = 0;
  peer_process::run("sh " + dir.file("run.sh") + " 2>&1", &status);
  if (status != 0) return false;
  for (size_t i = 0; i < cases.size(); ++i) outputs.push_back(file_text(dir.file("out" + std::to_string(i))));
  return true;
}

}  // namespace openssl_enc_peer
