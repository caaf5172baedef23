// The call-progress (hang-up) tone detector of a call leg.
//
// Stand-in until tone detection exists: keeps its threshold and repeat
// count and detects nothing. Used under srv_run_mutex as part of the leg.
#pragma once

#include <cstdint>

struct tone_detector {
  int32_t threshold = 50;
  int32_t repeat = 5;
  bool tone_detected = false;  // the far end played a hang-up tone
  void reset() {
    tone_detected = false;
    threshold = 50;
    repeat = 5;
  }
};
