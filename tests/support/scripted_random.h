// scripted_random: replaces the secure random source (random_fill) for the
// life of one object with a script of chosen bytes, so a test can feed a
// generator the exact values that expose a biased mapping. Past the end of
// the script the source repeats its last byte.
//
// Header-only and for tests alone; the object belongs to the test's own
// thread, and no other thread may draw random values while it lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/str_util.h"

class scripted_random {
 public:
  explicit scripted_random(std::vector<uint8_t> script) : saved_(random_fill) {
    script_ = std::move(script);
    at_ = 0;
    random_fill = fill;
  }
  ~scripted_random() { random_fill = saved_; }
  scripted_random(const scripted_random&) = delete;
  scripted_random& operator=(const scripted_random&) = delete;

  // The bytes handed out so far.
  static size_t used() { return at_; }

  // 16-bit values as random_fill would hold them in memory.
  static std::vector<uint8_t> u16_bytes(const std::vector<uint16_t>& values) {
    std::vector<uint8_t> out;
    for (uint16_t v : values) {
      const uint8_t* b = reinterpret_cast<const uint8_t*>(&v);
      out.push_back(b[0]);
      out.push_back(b[1]);
    }
    return out;
  }

 private:
  static void fill(void* to, size_t n) {
    uint8_t* p = static_cast<uint8_t*>(to);
    for (size_t i = 0; i < n; ++i, ++at_)
      p[i] = script_.empty() ? 0 : (at_ < script_.size() ? script_[at_] : script_.back());
  }

  static inline std::vector<uint8_t> script_;
  static inline size_t at_ = 0;
  void (*saved_)(void*, size_t);
};
