#include "server/codecs/opus_handle.h"

#include <opus/opus.h>

#include <new>

namespace {

constexpr opus_int32 sample_rate = 8000;
constexpr int32_t frame_samples = 160;  // 20 ms
constexpr int32_t frame_bytes = 2 * frame_samples;
constexpr int32_t max_packet = 512;
constexpr int32_t max_decoded = 960;  // 120 ms, the longest Opus packet

void init_pair(opus_record& r);

}  // namespace

struct opus_record {
  int32_t references = 1;
  str input;  // linear samples not yet encoded
  OpusEncoder* encoder = nullptr;
  OpusDecoder* decoder = nullptr;
};

namespace {

void init_pair(opus_record& r) {
  opus_encoder_init(r.encoder, sample_rate, 1, OPUS_APPLICATION_VOIP);
  opus_encoder_ctl(r.encoder, OPUS_SET_COMPLEXITY(1));
  opus_decoder_init(r.decoder, sample_rate, 1);
}

}  // namespace

void opus_handle_create(opus_handle& handle) {
  if (handle.record) opus_handle_release(handle);
  void* place = str::malloc(sizeof(opus_record));
  opus_record* r = new (place) opus_record;
  r->encoder = static_cast<OpusEncoder*>(str::malloc(static_cast<uint64_t>(opus_encoder_get_size(1))));
  r->decoder = static_cast<OpusDecoder*>(str::malloc(static_cast<uint64_t>(opus_decoder_get_size(1))));
  init_pair(*r);
  handle.record = r;
}

void opus_handle_reinit(opus_handle& handle) {
  if (handle.record) init_pair(*handle.record);
}

void opus_handle_release(opus_handle& handle) {
  opus_record* r = handle.record;
  if (!r) return;
  handle.record = nullptr;
  if (--r->references > 0) return;
  str::free(r->encoder);
  str::free(r->decoder);
  r->~opus_record();
  str::free(r);
}

str opus_handle_encode(opus_handle& handle, const str& samples) {
  opus_record* r = handle.record;
  if (!r) return str();
  r->input += samples;
  if (r->input.length() < frame_bytes) return str();
  unsigned char packet[max_packet];
  const opus_int32 n = opus_encode(r->encoder, reinterpret_cast<const opus_int16*>(r->input.data()), frame_samples,
                                   packet, max_packet);
  r->input = r->input.substr_from(frame_bytes);
  if (n < 3) return str();
  return str(packet, n);
}

str opus_handle_decode(opus_handle& handle, const str& payload) {
  opus_record* r = handle.record;
  if (!r || payload.empty()) return str();
  opus_int16 pcm[max_decoded];
  const int n = opus_decode(r->decoder, reinterpret_cast<const unsigned char*>(payload.data()), payload.length(), pcm,
                            max_decoded, 0);
  if (n < 1) return str();
  return str(pcm, 2 * n);
}

void opus_handle_reset_decoder(opus_handle& handle) {
  if (handle.record) opus_decoder_ctl(handle.record->decoder, OPUS_RESET_STATE);
}

int32_t opus_frame_samples(const str& payload) {
  if (payload.empty()) return 0;
  const int n = opus_packet_get_samples_per_frame(reinterpret_cast<const unsigned char*>(payload.data()), sample_rate);
  return n < 1 ? 0 : n;
}
