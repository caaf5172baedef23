// 16-bit sample operations of a leg's audio mixing: buffers of signed
// linear samples at 8000 Hz in host byte order (10 ms = 160 bytes), held in
// a str. Sums saturate at -32767 and 32767 (never -32768), so a mixed
// signal can always be negated.
//
// Pure; any thread.
#pragma once

#include <cstdint>

#include "foundation/str.h"

constexpr int32_t frame_bytes = 160;   // 10 ms of linear samples
constexpr int32_t frame_samples = 80;
constexpr int32_t sample_limit = 32767;

inline int16_t saturate_sample(int32_t v) {
  return static_cast<int16_t>(v > sample_limit ? sample_limit : (v < -sample_limit ? -sample_limit : v));
}

// Copies the first min(len(dst), len(src)) bytes of src over dst.
void set_signal(str& dst, const str& src);
// dst + src (dst - src) over the first min(len) / 2 samples, saturated.
void add_signal(str& dst, const str& src);
void sub_signal(str& dst, const str& src);
// Sample pairs (left, right), twice the length of left; right counts as 0
// where it is shorter; empty for an empty left.
str stereo_signal(const str& left, const str& right);
// Every sample within -threshold..threshold.
bool silent_signal(const str& signal, int32_t threshold);
// Sum over the samples of sample * sample >> 8.
int32_t energy(const str& signal);

// Music-on-hold gain and fade of a leg: gain 65536 is unity; a non-zero
// step changes the gain per sample until it passes target.
struct moh_fade {
  int32_t& gain;
  int32_t& step;
  int32_t target;
};
// Adds moh to dst with the fade, which continues across calls.
void mix_moh_samples(str& dst, const str& moh, moh_fade fade);
