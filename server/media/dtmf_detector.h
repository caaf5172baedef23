// dtmf_detector: the keys a far end sends as audio tones instead of RTP
// events or SIP INFO, found in the decoded audio of a call leg.
//
// Every call leg carries one. The media receive path feeds it the decoded
// 8 kHz linear audio of each packet, then takes the characters it collected
// in `keys` (copy and empty) and asks it for the key that is steady at the
// moment. Blocks of 160 samples (20 ms) go through a Goertzel filter bank at
// the eight DTMF frequencies and the 1100 Hz fax calling tone; each block
// becomes one character and a short debounce over the last three blocks
// decides what is collected. Integer arithmetic only; nothing is allocated
// but for a collected character. Used on the media thread with
// srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct dtmf_detector {
  static constexpr int32_t block_samples = 160;  // 20 ms at 8000 Hz
  static constexpr int32_t filter_count = 9;     // 697, 770, 852, 941, 1100, 1209, 1336, 1477, 1633 Hz
  static constexpr int32_t fax_filter = 4;       // the 1100 Hz calling tone
  static constexpr int32_t silence_energy = 50;  // a block whose strongest output is below this is silence

  int32_t samples[block_samples];  // the block being filled, after the gain
  int32_t fill = 0;                // samples in the block, 0 to 159
  // Characters collected and not yet taken by the owner, oldest first:
  // "0"-"9", "*", "#", "A"-"D", "F" (the fax calling tone alone), a blank
  // (silence) and "?" (anything else). The owner filters; the detector
  // itself never shortens the field.
  str keys;
  int32_t energies[filter_count];  // filter outputs of the last finished block, in frequency order
  char history[3];                 // characters of the last three finished blocks, oldest first

  dtmf_detector() { reset(); }
  // History "???", an empty block, no keys. For a leg cleared for reuse.
  void reset();
  // 16-bit signed samples in host byte order at 8000 Hz; an odd last byte
  // is ignored. A block may straddle feeds.
  void feed(const str& pcm);
  // The character of the last three blocks when all three agree, else "?".
  char steady_key() const;
  // The character of the filled block in `samples`; sets `energies`.
  char classify();
};

// The input gain is read from the setting dtmf_gain (256 = unity) at a feed
// while it is 0 and kept once it is not. This forgets it, for tests.
void dtmf_detector_forget_gain();
