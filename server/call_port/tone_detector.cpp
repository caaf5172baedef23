#include "server/call_port/tone_detector.h"

#include "bus/setting_numbers.h"
#include "foundation/log.h"
#include "foundation/str.h"
#include "server/core/server_settings.h"

namespace {

// 2 cos(2 pi f / 8000) in units of 1/32768, in filter order.
constexpr int64_t coefficients[tone_detector::filter_count] = {63075, 62328, 61919, 61662,
                                                               61485, 60934, 57918};
constexpr int filter_480 = 5;
constexpr int filter_620 = 6;
constexpr int32_t constant_run_blocks = 37;  // a run longer than this (about 3 s) is a steady tone

int32_t kept_gain = 0;  // setting tone_gain, 256 = unity; 0 is read again

int32_t gain() {
  if (kept_gain == 0) kept_gain = srv_read_registry(reg_tone_gain).to_int();
  return kept_gain;
}

}  // namespace

void tone_detector_forget_gain() { kept_gain = 0; }

void tone_detector::reset() {
  sample_count = 0;
  for (int32_t& p : powers) p = 0;
  last_class = 'n';
  run_count = 0;
  interruptions = 0;
  done = false;
  repeat_limit = 5;
  min_power = 50;
}

// The state words stay within 32 bits for ordinary levels; the products are
// taken in 64 bits so that a full-scale tone cannot overflow them.
void tone_detector::measure() {
  for (int f = 0; f < filter_count; f++) {
    const int64_t coef = coefficients[f];
    int64_t s1 = 0, s2 = 0;
    for (int32_t i = 0; i < block_samples; i++) {
      int64_t s0 = samples[i] + ((coef * (s1 >> 8)) >> 7) - s2;
      s2 = s1;
      s1 = s0;
    }
    int64_t a = s1 >> 8, b = s2 >> 8;
    int64_t power = ((a * a) >> 15) + ((b * b) >> 15) - ((((a * b) >> 15) * coef) >> 15);
    if (power > INT32_MAX) power = INT32_MAX;
    if (power < INT32_MIN) power = INT32_MIN;
    powers[f] = static_cast<int32_t>(power);
  }
}

char tone_detector::classify() {
  measure();
  int32_t max = 0;
  for (int32_t p : powers)
    if (p > max) max = p;
  if (should_log(log_cat_media, 9)) {
    str shape;
    for (int32_t p : powers) {
      int64_t scaled = (p > 0 && max > 0) ? static_cast<int64_t>(p) * 9 / max : 0;
      shape += str::str_int64(scaled);
    }
    log_add_message_global(log_cat_media, 9, 0,
                           str::format("Media: Tone %s %d %d %d", fmt_str(shape), fmt_int(max),
                                       fmt_int(run_count), fmt_int(interruptions)),
                           str());
  }
  if (max < min_power) return 's';
  int marks = 0, first = -1, second = -1;
  for (int f = 0; f < filter_count; f++) {
    if (powers[f] <= max / 4) continue;
    if (marks == 0) first = f;
    if (marks == 1) second = f;
    marks++;
  }
  if (marks == 1) return (first == filter_480 || first == filter_620) ? 'n' : static_cast<char>('0' + first);
  if (marks == 2) return (first == filter_480 && second == filter_620) ? 'd' : 'n';
  return 'n';
}

void tone_detector::feed(const int16_t* buffer, int32_t count) {
  int32_t g = gain();
  if (done) return;
  for (int32_t i = 0; i < count; i++) {
    samples[sample_count++] = static_cast<int32_t>(static_cast<int64_t>(buffer[i]) * g / 256);
    if (sample_count < block_samples) continue;
    char c = classify();
    sample_count = 0;
    if (c == 'n' && last_class == 'n') {
      run_count = 0;
      interruptions = 0;
    }
    if (c == last_class) {
      run_count++;
      if (last_class != 's' && run_count > constant_run_blocks && !done) {
        if (should_log(log_cat_media, 8))
          log_add_message_global(log_cat_media, 8, 0, str("Media: Constant tone detected"), str());
        done = true;
      }
    } else {
      int32_t k = run_count;
      if (k >= 2 && k <= 8) {
        if (c != 's') interruptions++;
        if (interruptions > repeat_limit) done = true;
      } else {
        interruptions = 0;
      }
      run_count = 1;
    }
    last_class = c;
  }
}
