#include "server/media/dtmf_detector.h"

#include <cstring>

#include "bus/setting_numbers.h"
#include "server/core/server_settings.h"

namespace {

// 2 cos(2 pi f / 8000) in units of 1/32768, in filter order.
constexpr int64_t coefficients[dtmf_detector::filter_count] = {55959, 53913, 51403, 48438, 42562,
                                                               38145, 32649, 26169, 18630};
constexpr int32_t row_count = 4;
constexpr int32_t first_column = 5;
constexpr char keypad[4][4] = {{'1', '2', '3', 'A'}, {'4', '5', '6', 'B'}, {'7', '8', '9', 'C'}, {'*', '0', '#', 'D'}};

// Setting dtmf_gain, 256 = unity. 0 is read again at the next feed; the one
// setting of the server side kept rather than read at each use, since it is
// wanted for every packet of every leg that listens for tones.
int32_t kept_gain = 0;

// The gain makes the level of the scaled samples anything at all, and the
// filter states grow with the level: the scaled sample is held to the 16-bit
// range, as an input stage would clip it, so that a full-scale signal at any
// gain gives what the 32-bit filter gives at full scale (its states stay
// below about 2^23). The filter still runs in 64 bits, so that no input
// can overflow it.
inline int32_t scaled(int32_t sample, int64_t gain) {
  const int64_t x = static_cast<int64_t>(sample) * gain / 256;
  if (x > INT16_MAX) return INT16_MAX;
  if (x < INT16_MIN) return INT16_MIN;
  return static_cast<int32_t>(x);
}

inline int32_t clamp32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

void dtmf_detector_forget_gain() { kept_gain = 0; }

void dtmf_detector::reset() {
  history[0] = history[1] = history[2] = '?';
  fill = 0;
  keys = str();
}

char dtmf_detector::steady_key() const {
  return history[0] == history[1] && history[1] == history[2] ? history[2] : '?';
}

namespace {

// One group of filters over the whole block, side by side so that their
// independent recurrences overlap in the processor; two samples a round,
// each writing the state the other reads, so that nothing is copied. The
// nine filters run as groups of five and four, whose states fit the
// registers.
template <int32_t first, int32_t count>
inline void run_filters(const int32_t* samples, int64_t* s1, int64_t* s2) {
  static_assert(dtmf_detector::block_samples % 2 == 0, "whole rounds");
  int64_t newer[count] = {};
  int64_t older[count] = {};
  for (int32_t i = 0; i < dtmf_detector::block_samples; i += 2) {
    const int64_t x0 = samples[i];
    const int64_t x1 = samples[i + 1];
#pragma GCC unroll 5
    for (int32_t f = 0; f < count; ++f) {
      const int64_t c = coefficients[first + f];
      older[f] = (x0 - older[f]) + ((c * (newer[f] >> 8)) >> 7);
      newer[f] = (x1 - newer[f]) + ((c * (older[f] >> 8)) >> 7);
    }
  }
  for (int32_t f = 0; f < count; ++f) {
    s1[first + f] = newer[f];
    s2[first + f] = older[f];
  }
}

}  // namespace

char dtmf_detector::classify() {
  int64_t s1[filter_count];
  int64_t s2[filter_count];
  run_filters<0, 5>(samples, s1, s2);
  run_filters<5, 4>(samples, s1, s2);
  int32_t strongest = 0;
  for (int32_t f = 0; f < filter_count; ++f) {
    const int64_t a = s1[f] >> 8;
    const int64_t b = s2[f] >> 8;
    energies[f] = clamp32(((a * a) >> 15) + ((b * b) >> 15) - ((((a * b) >> 15) * coefficients[f]) >> 15));
    if (f == 0 || energies[f] > strongest) strongest = energies[f];
  }
  if (strongest < silence_energy) return ' ';
  const int32_t floor = strongest / 10;
  int32_t present = 0;
  int32_t row = -1;
  int32_t column = -1;
  bool fax = false;
  for (int32_t f = 0; f < filter_count; ++f) {
    if (energies[f] <= floor) continue;
    ++present;
    if (f < row_count)
      row = f;
    else if (f == fax_filter)
      fax = true;
    else
      column = f - first_column;
  }
  if (present == 1) return fax ? 'F' : '?';
  if (present == 2 && row >= 0 && column >= 0) return keypad[row][column];
  return '?';
}

void dtmf_detector::feed(const str& pcm) {
  if (kept_gain == 0) kept_gain = srv_read_registry(reg_dtmf_gain).to_int();
  const int64_t gain = kept_gain;
  const char* bytes = pcm.data();
  const int32_t count = pcm.length() / 2;
  int32_t at = 0;
  while (at < count) {
    const int32_t take = count - at < block_samples - fill ? count - at : block_samples - fill;
    for (int32_t i = 0; i < take; ++i) {
      int16_t sample;
      std::memcpy(&sample, bytes + 2 * (at + i), sizeof sample);
      samples[fill + i] = gain == 256 ? sample : scaled(sample, gain);
    }
    at += take;
    fill += take;
    if (fill < block_samples) break;
    const char k = classify();
    fill = 0;
    history[0] = history[1];
    history[1] = history[2];
    history[2] = k;
    if (history[2] == history[1] && history[2] != history[0]) keys.append_char(k);
  }
}
