// tone_detector: the call-progress tone detector of a call leg. It listens
// to the decoded audio received on a trunk leg and says when the far end
// only plays a tone, steady (about 3 seconds of one tone) or cadenced (busy
// and the like), so that the leg can be hung up.
//
// One detector lives inside each call_port. It is fed by the leg's RTP
// reception on the media thread with srv_run_mutex held. Integer arithmetic
// only, 640 samples per block and seven Goertzel filters; nothing is
// allocated per sample.
#pragma once

#include <cstdint>

struct tone_detector {
  static constexpr int32_t block_samples = 640;  // 80 ms at 8000 Hz
  static constexpr int32_t filter_count = 7;     // 350, 400, 425, 440, 450, 480, 620 Hz

  int32_t samples[block_samples];  // the block being collected, after the gain
  int32_t sample_count = 0;
  int32_t powers[filter_count];    // of the last block, per filter
  char last_class = 'n';           // 's' silence, '0'-'4' one tone, 'd' 480+620 Hz, 'n' other
  int32_t run_count = 0;           // blocks in the current run of equal classes
  int32_t interruptions = 0;       // cadence changes counted
  bool done = false;               // a tone was found; the detector stops
  int32_t repeat_limit = 5;        // setting tone_repeat at each leg set-up
  int32_t min_power = 50;          // setting tone_thres at each leg set-up

  tone_detector() { reset(); }
  void reset();
  // Samples of 16 bits at 8000 Hz. Blocks finished inside the buffer are
  // all classified, also after `done` was set within it.
  void feed(const int16_t* buffer, int32_t count);
  // Goertzel powers of the collected block into `powers`.
  void measure();
  // The class of the collected block.
  char classify();
};

// Forgets the kept gain (setting tone_gain), so that the next feed reads it
// again. For tests; the program reads it once.
void tone_detector_forget_gain();
