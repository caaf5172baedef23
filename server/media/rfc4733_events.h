// The DTMF tone generator of the media port: 10 ms at a time of the two
// sines of a key, 16-bit linear at 8000 Hz, with the phase of both running on
// from one call to the next while the key stays the same. A leg's in-band
// tones (call_port::send_dtmf_tone), the jitter buffer's rendering of
// received events and the "dtmf:" prompts use it. The RFC 4733 relay of a
// leg (call_port::send_rtp_event, build_event_packet, send_dtmf_tone) lives
// in rfc4733_events.cpp.
//
// A generator belongs to one leg; used with srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct dtmf_tone {
  int32_t low_position = 0;   // in the row tone's table
  int32_t high_position = 0;  // in the column tone's table
  int32_t key = 0;            // of the last fill

  // Both tones start again at phase 0.
  void reset() { low_position = high_position = 0; }
};

constexpr int32_t dtmf_tone_samples = 80;  // one fill: 10 ms
constexpr int32_t dtmf_tone_key_count = 12;  // 0-9, 10 "*", 11 "#"; there is no 1633 Hz column

// 160 bytes, 10 ms of the tone of key (0-9 the digits, 10 "*", 11 "#"):
// its row and column sines, each of amplitude 2000. Any other key gives
// silence and leaves the generator alone; a key other than the last one
// restarts both tones.
str dtmf_tone_fill(dtmf_tone& tone, int32_t key);
