// G.726 ADPCM at 32 kbit/s in its uniform-PCM form: one 4-bit code per
// 8-kHz 16-bit linear sample. The encoder runs the decoder's reconstruction
// and adaptation too, so its state tracks the far decoder's.
//
// A g726_state belongs to one codec_state (one for each direction) and is
// used by server-side code holding srv_run_mutex.
#pragma once

#include <cstdint>

struct g726_state {
  int32_t code_length;  // bits per code; always 4 here
  int32_t a1, a2;       // pole predictor coefficients
  int32_t ap;           // speed control
  int32_t b[6];         // zero predictor coefficients
  int32_t dml;          // long-term average magnitude
  int32_t dms;          // short-term average magnitude
  int32_t dq[6];        // delayed quantised differences, floating-point form
  int32_t pk1, pk2;     // delayed signs of the partial signal estimate
  int32_t sr1, sr2;     // delayed reconstructed signal, floating-point form
  int32_t td;           // tone detected
  int32_t yl;           // slow quantiser scale factor
  int32_t yu;           // fast quantiser scale factor
};

void g726_init(g726_state& state);
// Sample to code (0 to 15).
int32_t g726_encode(g726_state& state, int16_t sample);
// Code (bits above the fourth ignored) to a sample, a multiple of 4.
int16_t g726_decode(g726_state& state, int32_t code);
