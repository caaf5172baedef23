// How a received audio payload is cut into the 10 ms codec frames that a
// transcoding destination queues: frame size and time-stamp step per codec,
// and the empty frames that stand for the second half of 20 ms GSM frames.
//
// Pure; any thread.
#pragma once

#include <cstdint>

#include "foundation/str.h"

enum class frame_codec : uint8_t { g711_g722, g726, g729, gsm, opus, other };

frame_codec frame_codec_of_name(const str& rtpmap_name);

// One frame of a payload: its bytes (length 0: an empty frame that only
// keeps the queue's time line) and its time stamp relative to the packet's.
struct frame_piece {
  int32_t offset;
  int32_t length;
  uint32_t timestamp_delta;
};

// Calls emit(frame_piece) for each frame of a payload of payload_length
// bytes, in order. An incomplete rest is skipped; Opus is one whole frame;
// codecs not listed give nothing.
template <class Emit>
void cut_frames(frame_codec codec, int32_t payload_length, Emit emit) {
  int32_t frame = 0;
  uint32_t step = 80;
  int32_t empties = 0;
  switch (codec) {
    case frame_codec::g711_g722: frame = 80; break;
    case frame_codec::g726: frame = 40; break;
    case frame_codec::g729: frame = 10; break;
    case frame_codec::gsm:
      if (payload_length % 65 == 0) {
        frame = 65;  // two 20 ms frames packed in 65 bytes
        step = 320;
        empties = 3;
      } else {
        frame = 33;
        step = 160;
        empties = 1;
      }
      break;
    case frame_codec::opus:
      if (payload_length > 0) emit(frame_piece{0, payload_length, 0});
      return;
    case frame_codec::other:
      return;
  }
  uint32_t ts = 0;
  for (int32_t at = 0; at + frame <= payload_length; at += frame, ts += step) {
    emit(frame_piece{at, frame, ts});
    for (int32_t e = 1; e <= empties; ++e) emit(frame_piece{at, 0, ts + 80u * static_cast<uint32_t>(e)});
  }
}
