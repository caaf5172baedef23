// char_class: a set of the 256 byte values, built once from a string that
// lists its members. Used by the SIP, URI and parameter parsers; immutable
// after construction, so any thread may read it.
#pragma once

#include <cstdint>

class char_class {
 public:
  explicit char_class(const char* members) {
    for (uint32_t& w : bits_) w = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(members); *p; ++p)
      bits_[*p >> 5] |= 1u << (*p & 31);
  }
  bool contains(char c) const {
    unsigned char b = static_cast<unsigned char>(c);
    return (bits_[b >> 5] >> (b & 31)) & 1u;
  }

 private:
  uint32_t bits_[8];
};
