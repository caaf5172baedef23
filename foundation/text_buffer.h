// text_buffer: a growable byte buffer for building text on the stack before
// it becomes a str. The formatter, the escapes and the encoders write here
// byte by byte without touching the buffer pool, then hand the result over
// with one copy (to_str, append_to).
//
// Ownership: a text_buffer is a local of the function that builds the text;
// it is never shared between threads. Short texts live in the inline array;
// longer ones move to the heap (global new, so the pool).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/str.h"

class text_buffer {
 public:
  text_buffer() : data_(inline_), size_(0), capacity_(sizeof inline_) {}
  ~text_buffer() {
    if (data_ != inline_) delete[] data_;
  }
  text_buffer(const text_buffer&) = delete;
  text_buffer& operator=(const text_buffer&) = delete;

  // Room for n more bytes; returns where they go. Call commit(k) after
  // writing k <= n of them.
  char* reserve_more(size_t n) {
    if (capacity_ - size_ < n) grow(n);
    return data_ + size_;
  }
  void commit(size_t n) { size_ += n; }

  void push(char c) {
    if (size_ == capacity_) grow(1);
    data_[size_++] = c;
  }
  void append(const void* p, size_t n) {
    if (n == 0) return;
    std::memcpy(reserve_more(n), p, n);
    size_ += n;
  }
  void append(const str& s) { append(s.data(), static_cast<size_t>(s.length())); }
  void append_cstring(const char* c) { append(c, std::strlen(c)); }
  void fill(char c, size_t n) {
    std::memset(reserve_more(n), c, n);
    size_ += n;
  }
  // The decimal digits of magnitude, after a "-" when negative.
  void append_decimal(uint64_t magnitude, bool negative = false) {
    char digits[20];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude);
    char* w = reserve_more(static_cast<size_t>(n) + 1);
    size_t k = 0;
    if (negative) w[k++] = '-';
    while (n) w[k++] = digits[--n];
    size_ += k;
  }

  const char* data() const { return data_; }
  size_t size() const { return size_; }
  void clear() { size_ = 0; }

  str to_str() const { return str(data_, static_cast<int32_t>(size_)); }
  void append_to(str& out) const {
    if (size_) out.append_bytes(data_, static_cast<int32_t>(size_));
  }

 private:
  void grow(size_t n);  // out of line: the rare path

  char* data_;
  size_t size_;      // bytes written
  size_t capacity_;  // bytes available at data_
  char inline_[480];
};
