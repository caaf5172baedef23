// G.722 sub-band ADPCM at 64 kbit/s behind an 8-kHz interface: one octet per
// 8-kHz sample both ways. The encoder upsamples by putting the mean of each
// two neighbouring samples between them and runs the 16-kHz coder; the
// decoder runs the 16-kHz decoder and gives the mean of each output pair.
//
// A g722_state lives in one codec_state and is used by server-side code
// holding srv_run_mutex; it carries over from call to call.
#pragma once

#include <cstdint>

// The adaptive part of one sub-band, the same in encoder and decoder.
struct g722_band {
  int32_t s;      // signal estimate
  int32_t sp;     // pole-section output
  int32_t sz;     // zero-section output
  int32_t r[3];   // reconstructed signal, delayed
  int32_t a[3];   // pole coefficients a1, a2 (index 1, 2)
  int32_t ap[3];  // their next values
  int32_t p[3];   // partially reconstructed signal, delayed
  int32_t d[7];   // quantised difference signal, delayed
  int32_t b[7];   // zero coefficients b1 to b6 (index 1 to 6)
  int32_t bp[7];  // their next values
  int32_t sg[7];  // signs
  int32_t nb;     // logarithmic scale factor
  int32_t det;    // scale factor
};

struct g722_state {
  g722_band decoder_band[2];  // lower, upper
  int32_t rx_difference[12];  // receive QMF delay line, newest first
  int32_t rx_sum[12];
  g722_band encoder_band[2];
  int32_t tx_delay[24];       // transmit QMF delay line, newest last
  int16_t previous_input;     // last 14-bit value given to the encoder
};

void g722_init(g722_state& state);
void g722_encode(g722_state& state, int32_t n, const int16_t* samples, uint8_t* out);
void g722_decode(g722_state& state, int32_t n, int16_t* out, const uint8_t* octets);
