#include "server/audio/wav_image.h"

#include <gsm/gsm.h>

#include <cstring>

#include "foundation/file_util.h"
#include "foundation/log.h"
#include "server/codecs/g711.h"

namespace {

void put_le16(char* p, uint32_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
}
void put_le32(char* p, uint32_t v) {
  put_le16(p, v & 0xFFFF);
  put_le16(p + 2, v >> 16);
}

// A 44-byte PCM or u-law header: tag, channels, bytes per second, block
// align and bits per sample.
str make_header44(uint32_t tag, uint32_t channels, uint32_t per_second, uint32_t align, uint32_t bits) {
  char h[44] = {};
  std::memcpy(h, "RIFF", 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_le32(h + 16, 16);
  put_le16(h + 20, tag);
  put_le16(h + 22, channels);
  put_le32(h + 24, 8000);
  put_le32(h + 28, per_second);
  put_le16(h + 32, align);
  put_le16(h + 34, bits);
  std::memcpy(h + 36, "data", 4);
  return str(h, 44);
}

str make_header_gsm() {
  char h[60] = {};
  std::memcpy(h, "RIFF", 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_le32(h + 16, 20);
  put_le16(h + 20, 49);
  put_le16(h + 22, 1);
  put_le32(h + 24, 8000);
  put_le32(h + 28, 1625);
  put_le16(h + 32, 65);
  put_le16(h + 34, 0);
  put_le16(h + 36, 2);
  put_le16(h + 38, 320);
  std::memcpy(h + 40, "fact", 4);
  put_le32(h + 44, 4);
  std::memcpy(h + 52, "data", 4);
  return str(h, 60);
}

}  // namespace

const str wav_header_gsm = make_header_gsm();
const str wav_header_pcm_mono = make_header44(1, 1, 16000, 2, 16);
const str wav_header_pcm_stereo = make_header44(1, 2, 32000, 4, 16);
const str wav_header_ulaw = make_header44(7, 1, 8000, 1, 8);

const str& wav_header_of(int32_t format) {
  static const str none;
  switch (format) {
    case audio_format_gsm: return wav_header_gsm;
    case audio_format_ulaw: return wav_header_ulaw;
    case audio_format_pcm: return wav_header_pcm_mono;
    case audio_format_pcm_stereo: return wav_header_pcm_stereo;
    default: return none;
  }
}

str wav_header_sized(int32_t format, uint32_t data_size) {
  str h = wav_header_of(format);
  if (h.empty()) return h;
  char* p = h.writable_data();
  const uint32_t size = static_cast<uint32_t>(h.length());
  put_le32(p + 4, data_size + size - 8);
  put_le32(p + size - 4, data_size);
  if (format == audio_format_gsm) put_le32(p + 48, data_size / wav49_block_size * wav49_block_samples);
  return h;
}

uint32_t wav_le32(const str& text) {
  uint32_t v = 0;
  for (int32_t i = 3; i >= 0; --i) v = (v << 8) | (i < text.length() ? text.at(i) : 0u);
  return v;
}

wav49_decoder::wav49_decoder() : state_(nullptr) { reset(); }

wav49_decoder::~wav49_decoder() {
  if (state_) gsm_destroy(static_cast<gsm>(state_));
}

void wav49_decoder::reset() {
  if (state_) gsm_destroy(static_cast<gsm>(state_));
  gsm g = gsm_create();
  int one = 1;
  gsm_option(g, GSM_OPT_WAV49, &one);
  state_ = g;
}

void wav49_decoder::decode(const unsigned char* block, int16_t* out) {
  gsm g = static_cast<gsm>(state_);
  // libgsm reads 33 bytes for the first half and 32 for the second; the
  // second call takes the bits the first one left in the state. A block that
  // does not decode gives silence rather than stale samples.
  gsm_byte half[33];
  std::memcpy(half, block, 33);
  if (gsm_decode(g, half, out) != 0) std::memset(out, 0, 160 * sizeof(int16_t));
  std::memcpy(half, block + 33, 32);
  half[32] = 0;
  if (gsm_decode(g, half, out + 160) != 0) std::memset(out + 160, 0, 160 * sizeof(int16_t));
}

void ulaw_expand_le(const unsigned char* in, int32_t n, char* out) {
  for (int32_t i = 0; i < n; ++i) {
    const auto v = static_cast<uint16_t>(ulaw_expand_table[in[i]]);
    out[2 * i] = static_cast<char>(v & 0xFF);
    out[2 * i + 1] = static_cast<char>(v >> 8);
  }
}

void parse_wav_image(const str& image, str& data, int32_t& format, int32_t& channels) {
  format = 0;
  data = str();
  bool seen_fmt = false, seen_data = false;
  wav_chunk_walk(image, false, [&](const wav_chunk& c) {
    if (c.id.equals_cstring("fmt ")) {
      seen_fmt = true;
      format = c.length > 0 ? image.at(c.offset) : 0;
      if (c.length > 2) channels = image.at(c.offset + 2);
    } else if (c.id.equals_cstring("data")) {
      seen_data = true;
      data = image.substr(c.offset, c.length);
    }
    return !(seen_fmt && seen_data);
  });
}

str wav_image_to_linear(const str& image, uint32_t max_bytes, bool& truncated) {
  truncated = false;
  str data;
  int32_t format = 0, channels = 0;
  parse_wav_image(image, data, format, channels);
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  str out;
  if (format == audio_format_gsm && channels == 1) {
    uint32_t blocks = static_cast<uint32_t>(data.length() / wav49_block_size);
    if (static_cast<uint64_t>(blocks) * 640 > max_bytes) {
      truncated = true;
      blocks = max_bytes / 640;
    }
    auto* o = reinterpret_cast<int16_t*>(str_fill(out, static_cast<int32_t>(blocks * 640)));
    wav49_decoder decoder;
    for (uint32_t b = 0; b < blocks; ++b) decoder.decode(in + b * wav49_block_size, o + b * wav49_block_samples);
    return out;
  }
  if (format == audio_format_ulaw && channels == 1) {
    uint32_t n = static_cast<uint32_t>(data.length());
    if (2ull * n > max_bytes) {
      truncated = true;
      n = max_bytes / 2;
    }
    char* o = str_fill(out, static_cast<int32_t>(2 * n));
    ulaw_expand_le(in, static_cast<int32_t>(n), o);
    // Samples are handed out in host order.
    const uint16_t probe = 1;
    if (*reinterpret_cast<const unsigned char*>(&probe) == 0) {
      auto* s = reinterpret_cast<uint16_t*>(o);
      for (uint32_t i = 0; i < n; ++i) s[i] = swap16(s[i]);
    }
    return out;
  }
  if (static_cast<uint32_t>(data.length()) > max_bytes) {
    truncated = true;
    return data.left(static_cast<int32_t>(max_bytes));
  }
  return data;
}

void append_wav_files(const str& destination, const str& first, const str& second) {
  str data1, data2;
  int32_t format1 = 0, format2 = 0, channels1 = 0, channels2 = 0;
  parse_wav_image(read_file(first), data1, format1, channels1);
  parse_wav_image(read_file(second), data2, format2, channels2);
  if (format1 != format2 || channels1 != channels2) {
    if (should_log(log_cat_media, 3))
      log_add_message_global(log_cat_media, 3, 0,
                             str::format("Media: Cannot append %s to %s: Different codec", fmt_str(first),
                                         fmt_str(second)),
                             str());
    return;
  }
  int32_t format = -1;
  if (format1 == audio_format_gsm) format = audio_format_gsm;
  else if (format1 == 1 && channels1 == 1) format = audio_format_pcm;
  else if (format1 == 1 && channels1 == 2) format = audio_format_pcm_stereo;
  else if (format1 == audio_format_ulaw) format = audio_format_ulaw;
  if (format < 0) {
    // Neither is a file of the system's formats: joining them would write a
    // file nothing can play, so nothing is written.
    if (should_log(log_cat_media, 3))
      log_add_message_global(log_cat_media, 3, 0,
                             str::format("Media: Cannot append %s to %s: Unknown format", fmt_str(first),
                                         fmt_str(second)),
                             str());
    return;
  }
  const uint32_t total = static_cast<uint32_t>(data1.length()) + static_cast<uint32_t>(data2.length());
  write_file(wav_header_sized(format, total) + data1 + data2, destination);
}
