// Two tls objects keyed for each other as a finished handshake leaves them,
// for the record-layer tests: the same master secret and randoms, one
// client and one server, protection on in both directions. Also a switch
// that turns the TLS log category on for one test and reads what it kept.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/tls.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/str.h"
#include "tests/support/test_util.h"

namespace tls_pair {

inline str two_bytes(uint32_t v) {
  return str::str_chars2(static_cast<char>(v >> 8), static_cast<char>(v));
}

// Keys one side with the suite and version, as the handshake does when both
// ChangeCipherSpec messages have passed and the Finished messages matched.
inline void key_side(tls& side, bool client, uint16_t suite, uint32_t version, bool dtls,
                     const str& master, const str& client_random, const str& server_random) {
  side.dtls = dtls;
  side.version = two_bytes(version);
  side.cipher_suite = two_bytes(suite);
  side.params.connection_end = client ? 1 : 0;
  side.params.master_secret = master;
  side.params.client_random = client_random;
  side.params.server_random = server_random;
  side.perform_change_cipher_spec();
  if (dtls) {
    side.write_epoch = two_bytes(1);
    side.write_sequence_number = side.write_epoch + side.write_epoch_sequence;
  }
  side.read_protected = true;
  side.write_protected = true;
  side.established = true;
}

struct pair {
  tls client;
  tls server;
  str master = str::str_repeat(0x4d, 48);
  str client_random = str::str_repeat(0x43, 32);
  str server_random = str::str_repeat(0x53, 32);

  pair(uint16_t suite, uint32_t version, bool dtls) {
    key_side(client, true, suite, version, dtls, master, client_random, server_random);
    key_side(server, false, suite, version, dtls, master, client_random, server_random);
  }
};

// Records of a TLS byte stream: content type, version, fragment.
struct record {
  uint32_t type;
  uint32_t version;
  str fragment;
};

inline std::vector<record> split_records(const str& wire) {
  std::vector<record> out;
  int32_t at = 0;
  while (wire.length() - at >= 5) {
    const int32_t length = wire.at(at + 3) << 8 | wire.at(at + 4);
    out.push_back({wire.at(at), static_cast<uint32_t>(wire.at(at + 1) << 8 | wire.at(at + 2)),
                   wire.substr(at + 5, length)});
    at += 5 + length;
  }
  return out;
}

inline str tls_record_bytes(uint32_t type, uint32_t version, const str& fragment) {
  str out = str::str_chars3(static_cast<char>(type), static_cast<char>(version >> 8),
                            static_cast<char>(version));
  out += two_bytes(static_cast<uint32_t>(fragment.length()));
  return out + fragment;
}

// Turns the TLS category on at level 9 in the system log for one test and
// gives back the lines of that category it kept.
class tls_log {
 public:
  tls_log() {
    mutex_guard g(log_mutex, "tls_log");
    saved_enabled_ = logging_enabled;
    saved_level_ = system_log.level[log_cat_tls];
    saved_length_ = system_log.max_entries;
    system_log.level[log_cat_tls] = 9;
    system_log.max_entries = 100000;
    logging_enabled = true;
    clear();
  }
  ~tls_log() {
    mutex_guard g(log_mutex, "~tls_log");
    logging_enabled = saved_enabled_;
    system_log.level[log_cat_tls] = saved_level_;
    system_log.max_entries = saved_length_;
    clear();
  }
  tls_log(const tls_log&) = delete;
  tls_log& operator=(const tls_log&) = delete;

  void clear() {
    mutex_guard g(log_mutex, "tls_log::clear");
    system_log.entries.clear();
    system_log.last_text.clear();
    system_log.repeats = 0;
  }
  std::vector<std::string> lines() const {
    mutex_guard g(log_mutex, "tls_log::lines");
    std::vector<std::string> out;
    for (const log_entry& e : system_log.entries)
      if (e.category == log_cat_tls) out.push_back(to_std(e.text));
    return out;
  }
  bool has(const std::string& line) const {
    for (const std::string& l : lines())
      if (l == line) return true;
    return false;
  }
  int count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : lines()) n += l == line;
    return n;
  }

 private:
  bool saved_enabled_ = false;
  uint32_t saved_level_ = 0;
  int32_t saved_length_ = 0;
};

}  // namespace tls_pair
