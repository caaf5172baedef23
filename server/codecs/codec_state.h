// Transcoding between RTP payloads and the internal format: 16-bit linear
// samples in host order at 8000 Hz, mono, handled in 10-ms frames of 80
// samples (160 bytes). codec_decode and codec_encode dispatch on the codec
// id; G.711, the three byte orders of L16 and comfort noise are done here,
// GSM by libgsm, G.722, G.726-32, G.729 Annex A and Opus by their own files.
//
// A codec_state is the working state of one media direction: the stateful
// codecs and the decoded samples not yet handed out (GSM and Opus frames
// are 20 ms). Each call port owns two. It is used only by server-side code
// holding srv_run_mutex. The GSM, G.729A and Opus states are made on first
// use: most legs never speak them, a G.729A pair takes 6.6 KB and each Opus
// pair tens of kilobytes.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "server/codecs/codec_registry.h"
#include "server/codecs/g711.h"
#include "server/codecs/g722.h"
#include "server/codecs/g726.h"
#include "server/codecs/opus_handle.h"

struct gsm_state;
struct g729a_channel;

struct codec_state {
  gsm_state* gsm_decoder = nullptr;  // made on first use
  gsm_state* gsm_encoder = nullptr;
  str encoder_pending;  // samples that do not yet fill a GSM frame
  str decoder_pending;  // decoded samples not yet handed out (GSM, Opus)
  g726_state g726_encoder;
  g726_state g726_decoder;
  g722_state g722;
  g729a_channel* g729_encoder = nullptr;  // made on first use
  g729a_channel* g729_decoder = nullptr;
  opus_handle opus;  // made on first use

  codec_state();
  ~codec_state();
  // Never copied with its contents: a copy is a fresh state, and assignment
  // leaves the target as it is.
  codec_state(const codec_state&) : codec_state() {}
  codec_state& operator=(const codec_state&) { return *this; }

  // Every codec back to its initial condition, both pending buffers empty.
  void reset();
  // Before an in-band DTMF tone packet: GSM gets a fresh decoder, Opus a
  // reset decoder; nothing for the others.
  void reset_codec(int32_t codec);
};

// Linear samples of a payload. With all false, GSM and Opus hand out 10 ms
// and keep the rest for codec_next_10ms; with all true, everything at once.
str codec_decode(codec_state& state, int32_t codec, const str& payload, bool all);
// The next 160 bytes of the decoded samples kept back; fewer when fewer are left.
str codec_next_10ms(codec_state& state);
// The payload of some linear samples; empty while GSM or Opus collect 20 ms.
str codec_encode(codec_state& state, int32_t codec, const str& samples);
