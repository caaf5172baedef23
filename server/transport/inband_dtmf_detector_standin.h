// Detector of DTMF tones in received audio.
//
// Stand-in until it exists: hears nothing. `heard` and `collected` hold what
// the real detector would report (its current key, "?" for none, and the
// keys it collected), so tests of the callers can play a detector. Used
// under srv_run_mutex as part of a call leg.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct inband_dtmf_detector {
  char heard = '?';
  str collected;

  void reset() {
    heard = '?';
    collected = str();
  }
  // 16-bit linear samples at 8000 Hz.
  void feed(const int16_t*, int32_t) {}
  char current_key() const { return heard; }
};
