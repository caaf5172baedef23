// Opus through libopus, narrowband: encoder and decoder at 8000 Hz mono, so
// the codec meets the 8-kHz linear format without resampling; the rtpmap
// name stays "opus/48000" (RFC 7587).
//
// An opus_handle owns one record (encoder, decoder and the encoder's input
// not yet encoded); the memory comes from the buffer pool. A codec_state
// holds one handle. Server side, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct opus_record;

struct opus_handle {
  opus_record* record = nullptr;
};

void opus_handle_create(opus_handle& handle);
// Encoder and decoder initialised again; the encoder input is kept.
void opus_handle_reinit(opus_handle& handle);
void opus_handle_release(opus_handle& handle);
// Appends the samples; once 20 ms are collected, encodes one frame of them.
// Empty until then, or when libopus fails.
str opus_handle_encode(opus_handle& handle, const str& samples);
// Linear samples of a payload; empty when libopus rejects it.
str opus_handle_decode(opus_handle& handle, const str& payload);
void opus_handle_reset_decoder(opus_handle& handle);
// Samples per frame at 8000 Hz that the packet announces; 0 for an invalid one.
int32_t opus_frame_samples(const str& payload);
