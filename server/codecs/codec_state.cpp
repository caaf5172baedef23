#include "server/codecs/codec_state.h"

#include <gsm/gsm.h>

#include <cstring>

#include "foundation/profiler.h"
#include "server/codecs/g729/g729a_channel.h"

namespace {

constexpr int32_t gsm_frame_bytes = 33;
constexpr int32_t wav49_block_bytes = 65;
constexpr int32_t gsm_frame_samples = 160;
constexpr int32_t ten_ms_bytes = 160;

// Each branch is its own profiler entry, so the profiler can tell codecs apart.
#define CODEC_SECTION(kind, name)                 \
  static const profiler section_entry(kind, name); \
  const profiler_stack_guard section_guard(section_entry)

inline int16_t load16(const char* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void store16(char* p, int16_t v) { std::memcpy(p, &v, 2); }

gsm_state* new_gsm() { return gsm_create(); }

void free_gsm(gsm_state*& g) {
  if (g) gsm_destroy(g);
  g = nullptr;
}

// Byte pairs read big- or little-endian.
str linear_decode(const str& payload, bool big_endian) {
  str out;
  const int32_t n = payload.length() / 2;
  if (n == 0) return out;
  char* o = str_fill(out, 2 * n);
  const auto* in = reinterpret_cast<const uint8_t*>(payload.data());
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t hi = big_endian ? in[2 * i] : in[2 * i + 1];
    const uint8_t lo = big_endian ? in[2 * i + 1] : in[2 * i];
    store16(o + 2 * i, static_cast<int16_t>((hi << 8) | lo));
  }
  return out;
}

str linear_encode(const str& samples, bool big_endian) {
  str out;
  const int32_t n = samples.length() / 2;
  if (n == 0) return out;
  auto* o = reinterpret_cast<uint8_t*>(str_fill(out, 2 * n));
  const char* in = samples.data();
  for (int32_t i = 0; i < n; ++i) {
    const auto v = static_cast<uint16_t>(load16(in + 2 * i));
    o[2 * i] = static_cast<uint8_t>(big_endian ? v >> 8 : v);
    o[2 * i + 1] = static_cast<uint8_t>(big_endian ? v : v >> 8);
  }
  return out;
}

// 10 ms or everything of the decoder's pending samples.
str hand_out(codec_state& state, bool all) {
  if (all) {
    str out = state.decoder_pending;
    state.decoder_pending.clear();
    return out;
  }
  return codec_next_10ms(state);
}

str gsm_decode_payload(codec_state& state, const str& payload) {
  if (!state.gsm_decoder) state.gsm_decoder = new_gsm();
  gsm g = state.gsm_decoder;
  const int32_t n = payload.length();
  const bool standard = n % gsm_frame_bytes == 0;
  const int32_t frames = standard ? n / gsm_frame_bytes : 2 * (n / wav49_block_bytes);
  str out;
  if (frames == 0) return out;
  auto* o = reinterpret_cast<gsm_signal*>(str_fill(out, frames * gsm_frame_samples * 2));
  int wav49 = standard ? 0 : 1;
  int zero = 0;
  gsm_option(g, GSM_OPT_WAV49, &wav49);
  gsm_option(g, GSM_OPT_FRAME_INDEX, &zero);
  // libgsm reads whole frames: copy each into a buffer with room for 33 bytes.
  gsm_byte frame[wav49_block_bytes];
  const auto* in = reinterpret_cast<const uint8_t*>(payload.data());
  int32_t produced = 0;
  for (int32_t f = 0; f < frames; ++f) {
    int32_t offset = 0, length = gsm_frame_bytes;
    if (standard) {
      offset = f * gsm_frame_bytes;
    } else {
      offset = (f / 2) * wav49_block_bytes + (f % 2) * gsm_frame_bytes;
      length = f % 2 ? wav49_block_bytes - gsm_frame_bytes : gsm_frame_bytes;
    }
    std::memset(frame, 0, sizeof frame);
    std::memcpy(frame, in + offset, static_cast<size_t>(length));
    if (gsm_decode(g, frame, o + produced) == 0) produced += gsm_frame_samples;
  }
  if (produced < frames * gsm_frame_samples) out = out.left(produced * 2);
  return out;
}

str gsm_encode_samples(codec_state& state, const str& samples) {
  if (!state.gsm_encoder) state.gsm_encoder = new_gsm();
  state.encoder_pending += samples;
  const int32_t frames = state.encoder_pending.length() / (gsm_frame_samples * 2);
  str out;
  if (frames == 0) return out;
  char* o = str_fill(out, frames * gsm_frame_bytes);
  gsm_signal block[gsm_frame_samples];
  const char* in = state.encoder_pending.data();
  for (int32_t f = 0; f < frames; ++f) {
    std::memcpy(block, in + f * gsm_frame_samples * 2, sizeof block);
    gsm_encode(state.gsm_encoder, block, reinterpret_cast<gsm_byte*>(o + f * gsm_frame_bytes));
  }
  state.encoder_pending = state.encoder_pending.substr_from(frames * gsm_frame_samples * 2);
  return out;
}

// Two G.726 codes per byte; RFC 3551 puts the first in the low four bits,
// the AAL2 form in the high four.
str g726_decode_payload(codec_state& state, const str& payload, bool first_high) {
  str out;
  const int32_t n = payload.length();
  if (n == 0) return out;
  char* o = str_fill(out, 4 * n);
  const auto* in = reinterpret_cast<const uint8_t*>(payload.data());
  const int first_shift = first_high ? 4 : 0;
  for (int32_t i = 0; i < n; ++i) {
    store16(o + 4 * i, g726_decode(state.g726_decoder, in[i] >> first_shift));
    store16(o + 4 * i + 2, g726_decode(state.g726_decoder, in[i] >> (4 - first_shift)));
  }
  return out;
}

str g726_encode_samples(codec_state& state, const str& samples, bool first_high) {
  str out;
  const int32_t n = samples.length() / 4;
  if (n == 0) return out;
  auto* o = reinterpret_cast<uint8_t*>(str_fill(out, n));
  const char* in = samples.data();
  const int first_shift = first_high ? 4 : 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t a = g726_encode(state.g726_encoder, load16(in + 4 * i));
    const int32_t b = g726_encode(state.g726_encoder, load16(in + 4 * i + 2));
    o[i] = static_cast<uint8_t>((a << first_shift) | (b << (4 - first_shift)));
  }
  return out;
}

str g722_decode_payload(codec_state& state, const str& payload) {
  str out;
  const int32_t n = payload.length();
  if (n == 0) return out;
  char* o = str_fill(out, 2 * n);
  // The pool's buffers are aligned, so the samples can be written in place.
  g722_decode(state.g722, n, reinterpret_cast<int16_t*>(o), reinterpret_cast<const uint8_t*>(payload.data()));
  return out;
}

str g722_encode_samples(codec_state& state, const str& samples) {
  str out;
  const int32_t n = samples.length() / 2;
  if (n == 0) return out;
  char* o = str_fill(out, n);
  int16_t block[160];
  const char* in = samples.data();
  for (int32_t done = 0; done < n;) {
    const int32_t count = n - done < 160 ? n - done : 160;
    std::memcpy(block, in + 2 * done, static_cast<size_t>(2 * count));
    g722_encode(state.g722, count, block, reinterpret_cast<uint8_t*>(o) + done);
    done += count;
  }
  return out;
}

bool is_aal2_g726(int32_t codec) { return codec > 0 && codec == codec_id_aal2_g726; }

constexpr int32_t g729_frame_bytes = 10;
constexpr int32_t g729_frame_samples = 80;

g729a_channel* made_g729(g729a_channel*& record) {
  if (!record) {
    record = new g729a_channel;
    g729a_init_channel(record);
  }
  return record;
}

// Every whole 10-byte frame into 80 samples; the remainder is ignored and
// nothing is kept pending.
str g729_decode_payload(codec_state& state, const str& payload) {
  const int32_t frames = payload.length() / g729_frame_bytes;
  str out;
  if (frames == 0) return out;
  auto* o = reinterpret_cast<int16_t*>(str_fill(out, frames * g729_frame_samples * 2));
  const auto* in = reinterpret_cast<const uint8_t*>(payload.data());
  g729a_channel* record = made_g729(state.g729_decoder);
  for (int32_t f = 0; f < frames; ++f)
    g729a_decode_frame(record, in + f * g729_frame_bytes, o + f * g729_frame_samples);
  return out;
}

str g729_encode_samples(codec_state& state, const str& samples) {
  const int32_t frames = samples.length() / (2 * g729_frame_samples);
  str out;
  if (frames == 0) return out;
  auto* o = reinterpret_cast<uint8_t*>(str_fill(out, frames * g729_frame_bytes));
  g729a_channel* record = made_g729(state.g729_encoder);
  int16_t frame[g729_frame_samples];
  for (int32_t f = 0; f < frames; ++f) {
    // The samples of a str need not be aligned for int16_t.
    std::memcpy(frame, samples.data() + f * 2 * g729_frame_samples, sizeof frame);
    g729a_encode_frame(record, frame, o + f * g729_frame_bytes);
  }
  return out;
}

}  // namespace

codec_state::codec_state() {
  g726_init(g726_encoder);
  g726_init(g726_decoder);
  g722_init(g722);
}

codec_state::~codec_state() {
  free_gsm(gsm_decoder);
  free_gsm(gsm_encoder);
  delete g729_encoder;
  delete g729_decoder;
  opus_handle_release(opus);
}

void codec_state::reset() {
  // A fresh libgsm state is its initial condition; one that was never made stays unmade.
  if (gsm_decoder) {
    free_gsm(gsm_decoder);
    gsm_decoder = new_gsm();
  }
  if (gsm_encoder) {
    free_gsm(gsm_encoder);
    gsm_encoder = new_gsm();
  }
  g726_init(g726_encoder);
  g726_init(g726_decoder);
  g722_init(g722);
  if (g729_encoder) g729a_init_channel(g729_encoder);
  if (g729_decoder) g729a_init_channel(g729_decoder);
  opus_handle_reinit(opus);
  encoder_pending.clear();
  decoder_pending.clear();
}

void codec_state::reset_codec(int32_t codec) {
  if (codec == codec_id_gsm) {
    if (gsm_decoder) {
      free_gsm(gsm_decoder);
      gsm_decoder = new_gsm();
    }
  } else if (codec == codec_id_opus) {
    opus_handle_reset_decoder(opus);
  } else if (codec == codec_id_g729) {
    if (g729_encoder) g729a_init_channel(g729_encoder);
  }
}

str codec_next_10ms(codec_state& state) {
  if (state.decoder_pending.length() <= ten_ms_bytes) {
    str out = state.decoder_pending;
    state.decoder_pending.clear();
    return out;
  }
  str out = state.decoder_pending.left(ten_ms_bytes);
  state.decoder_pending = state.decoder_pending.substr_from(ten_ms_bytes);
  return out;
}

str codec_decode(codec_state& state, int32_t codec, const str& payload, bool all) {
  if (codec == codec_id_internal) {
    CODEC_SECTION("decode", "decode internal");
    return payload;
  }
  if (codec == codec_id_l16 || codec == codec_id_l16l || codec == codec_id_l16b) {
    CODEC_SECTION("decode", "decode l16");
    return linear_decode(payload, codec != codec_id_l16l);
  }
  if (codec == codec_id_gsm) {
    CODEC_SECTION("decode", "decode gsm");
    if (!payload.empty()) state.decoder_pending = gsm_decode_payload(state, payload);
    return hand_out(state, all);
  }
  if (codec == codec_id_opus) {
    CODEC_SECTION("decode", "decode opus");
    if (!payload.empty()) {
      if (!state.opus.record) opus_handle_create(state.opus);
      state.decoder_pending = opus_handle_decode(state.opus, payload);
    }
    return hand_out(state, all);
  }
  if (codec == codec_id_pcma) {
    CODEC_SECTION("decode", "decode alaw");
    str out;
    const int32_t n = payload.length();
    auto* o = reinterpret_cast<int16_t*>(str_fill(out, 2 * n));
    const auto* in = reinterpret_cast<const uint8_t*>(payload.data());
    for (int32_t i = 0; i < n; ++i) o[i] = ulaw_expand_table[alaw_to_ulaw_table[in[i]]];
    return out;
  }
  if (codec == codec_id_g726 || is_aal2_g726(codec)) {
    CODEC_SECTION("decode", "decode g726");
    return g726_decode_payload(state, payload, codec != codec_id_g726);
  }
  if (codec == codec_id_g722) {
    CODEC_SECTION("decode", "decode g722");
    return g722_decode_payload(state, payload);
  }
  if (codec == codec_id_g729) {
    CODEC_SECTION("decode", "decode g729a");
    return g729_decode_payload(state, payload);
  }
  if (codec == codec_id_cn) {
    CODEC_SECTION("decode", "decode cn");
    return str();
  }
  CODEC_SECTION("decode", "decode ulaw");
  return ulaw_decode(payload);
}

str codec_encode(codec_state& state, int32_t codec, const str& samples) {
  if (codec == codec_id_internal) {
    CODEC_SECTION("encode", "encode internal");
    state.encoder_pending.clear();
    return samples;
  }
  if (codec == codec_id_l16 || codec == codec_id_l16l || codec == codec_id_l16b) {
    CODEC_SECTION("encode", "encode l16");
    if (!samples.empty()) state.encoder_pending.clear();
    return linear_encode(samples, codec != codec_id_l16l);
  }
  if (codec == codec_id_gsm) {
    CODEC_SECTION("encode", "encode gsm");
    return gsm_encode_samples(state, samples);
  }
  if (codec == codec_id_opus) {
    CODEC_SECTION("encode", "encode opus");
    if (!state.opus.record) opus_handle_create(state.opus);
    return opus_handle_encode(state.opus, samples);
  }
  if (codec == codec_id_g722) {
    CODEC_SECTION("encode", "encode g722");
    return g722_encode_samples(state, samples);
  }
  state.encoder_pending.clear();
  if (codec == codec_id_g729) {
    CODEC_SECTION("encode", "encode g729");
    return g729_encode_samples(state, samples);
  }
  if (codec == codec_id_pcma) {
    CODEC_SECTION("encode", "encode alaw");
    str out;
    const int32_t n = samples.length() / 2;
    auto* o = reinterpret_cast<uint8_t*>(str_fill(out, n));
    const char* in = samples.data();
    for (int32_t i = 0; i < n; ++i) o[i] = ulaw_to_alaw_table[ulaw_of_sample(load16(in + 2 * i))];
    return out;
  }
  if (codec == codec_id_g726 || is_aal2_g726(codec)) {
    CODEC_SECTION("encode", "encode g726");
    return g726_encode_samples(state, samples, codec != codec_id_g726);
  }
  if (codec == codec_id_cn) {
    CODEC_SECTION("encode", "encode cn");
    return str();
  }
  CODEC_SECTION("encode", "encode ulaw");
  return ulaw_encode(samples);
}
