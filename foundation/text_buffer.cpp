#include "foundation/text_buffer.h"

void text_buffer::grow(size_t n) {
  size_t want = capacity_ * 2;
  if (want < size_ + n) want = size_ + n;
  char* bigger = new char[want];
  std::memcpy(bigger, data_, size_);
  if (data_ != inline_) delete[] data_;
  data_ = bigger;
  capacity_ = want;
}
