#include "server/media/sample_ops.h"

#include <algorithm>
#include <cstring>

namespace {

int32_t common_samples(const str& a, const str& b) { return std::min(a.length(), b.length()) / 2; }

int16_t sample_at(const char* p, int32_t i) {
  int16_t v;
  std::memcpy(&v, p + 2 * i, 2);
  return v;
}

void put_sample(char* p, int32_t i, int16_t v) { std::memcpy(p + 2 * i, &v, 2); }

template <int sign>
void combine(str& dst, const str& src) {
  const int32_t n = common_samples(dst, src);
  if (n == 0) return;
  char* d = dst.writable_data();
  const char* s = src.data();
  for (int32_t i = 0; i < n; ++i)
    put_sample(d, i, saturate_sample(int32_t{sample_at(d, i)} + sign * int32_t{sample_at(s, i)}));
}

}  // namespace

void set_signal(str& dst, const str& src) {
  const int32_t n = std::min(dst.length(), src.length());
  if (n == 0) return;
  std::memcpy(dst.writable_data(), src.data(), static_cast<size_t>(n));
}

void add_signal(str& dst, const str& src) { combine<1>(dst, src); }
void sub_signal(str& dst, const str& src) { combine<-1>(dst, src); }

str stereo_signal(const str& left, const str& right) {
  const int32_t n = left.length() / 2;
  if (left.empty()) return str();
  str out;
  out.construct(nullptr, 4 * n);
  char* o = out.writable_data();
  const int32_t right_samples = right.length() / 2;
  for (int32_t i = 0; i < n; ++i) {
    put_sample(o, 2 * i, sample_at(left.data(), i));
    put_sample(o, 2 * i + 1, i < right_samples ? sample_at(right.data(), i) : int16_t{0});
  }
  return out;
}

bool silent_signal(const str& signal, int32_t threshold) {
  const int32_t n = signal.length() / 2;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = sample_at(signal.data(), i);
    if (v < -threshold || v > threshold) return false;
  }
  return true;
}

int32_t energy(const str& signal) {
  const int32_t n = signal.length() / 2;
  int64_t sum = 0;  // long buffers would overflow 32 bits; the result wraps as documented
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = sample_at(signal.data(), i);
    sum += (v * v) >> 8;
  }
  return static_cast<int32_t>(sum);
}

void mix_moh_samples(str& dst, const str& moh, moh_fade fade) {
  const int32_t n = common_samples(dst, moh);
  if (n == 0) return;
  char* d = dst.writable_data();
  const char* m = moh.data();
  if (fade.step == 0) {
    if (fade.gain <= 0) return;
    const bool unity = fade.gain >= 65536;
    for (int32_t i = 0; i < n; ++i) {
      const int64_t add = unity ? sample_at(m, i) : int64_t{sample_at(m, i)} * fade.gain / 65536;
      put_sample(d, i, saturate_sample(sample_at(d, i) + static_cast<int32_t>(add)));
    }
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    const int64_t add = int64_t{sample_at(m, i)} * fade.gain / 65536;
    put_sample(d, i, saturate_sample(sample_at(d, i) + static_cast<int32_t>(add)));
    if (fade.step == 0) continue;
    fade.gain += fade.step;
    if ((fade.step < 0 && fade.gain < fade.target) || (fade.step > 0 && fade.gain > fade.target)) {
      fade.gain = fade.target;
      fade.step = 0;
    }
  }
}
