#include "server/audio/wav_checks.h"

#include "server/codecs/g711.h"

namespace {

struct wav_fmt {
  bool found = false;
  uint32_t tag = 0;
  uint32_t channels = 0;
  uint32_t rate = 0;
};

uint32_t le16_at(const str& image, int32_t offset, int32_t end) {
  uint32_t v = 0;
  if (offset < end) v = image.at(offset);
  if (offset + 1 < end) v |= static_cast<uint32_t>(image.at(offset + 1)) << 8;
  return v;
}

// The fields of a "fmt " chunk; bytes beyond the chunk read 0.
wav_fmt read_fmt(const str& image, const wav_chunk& c) {
  wav_fmt f;
  f.found = true;
  const int32_t end = c.offset + c.length;
  f.tag = le16_at(image, c.offset, end);
  f.channels = le16_at(image, c.offset + 2, end);
  f.rate = le16_at(image, c.offset + 4, end) | (le16_at(image, c.offset + 6, end) << 16);
  return f;
}

// Walks image to its first "fmt " chunk and its last "data" chunk (the walk
// stops at a "fmt " chunk that accept refuses). False for no WAV file, a
// refused "fmt " chunk or none at all.
template <class Accept>
bool walk(const str& image, Accept&& accept, wav_fmt& fmt, str* data) {
  bool refused = false;
  const bool is_wav = wav_chunk_walk(image, true, [&](const wav_chunk& c) {
    if (c.id.equals_cstring("fmt ")) {
      fmt = read_fmt(image, c);
      if (!accept(fmt)) {
        refused = true;
        return false;
      }
    } else if (c.id.equals_cstring("data") && data) {
      *data = image.substr(c.offset, c.length);
    }
    return true;
  });
  return is_wav && !refused && fmt.found;
}

bool test(const str& image, uint32_t tag_a, uint32_t tag_b, uint32_t channels) {
  wav_fmt fmt;
  return walk(
      image,
      [&](const wav_fmt& f) {
        return (f.tag == tag_a || f.tag == tag_b) && f.channels == channels && f.rate == 8000;
      },
      fmt, nullptr);
}

bool supported_fmt(const wav_fmt& f) {
  return (f.tag == 49 || f.tag == 1 || f.tag == 7) && f.channels == 1 && f.rate == 8000;
}

}  // namespace

bool wav_is_supported(const str& image) {
  wav_fmt fmt;
  return walk(image, supported_fmt, fmt, nullptr);
}
bool wav_is_pcm_mono_8k(const str& image) { return test(image, 1, 1, 1); }
bool wav_is_ulaw_mono_8k(const str& image) { return test(image, 7, 7, 1); }
bool wav_is_pcm_stereo_8k(const str& image) { return test(image, 1, 1, 2); }

int32_t wav_duration(const str& image) {
  wav_fmt fmt;
  str data;
  if (!walk(image, supported_fmt, fmt, &data)) return 0;
  const int32_t per_second = fmt.tag == 49 ? 1625 : fmt.tag == 7 ? 8000 : 16000;
  return data.length() / per_second;
}

str wav_to_ulaw(const str& image) {
  wav_fmt fmt;
  str data;
  if (!walk(image, [](const wav_fmt& f) { return f.tag == 1 && f.channels == 1 && f.rate == 8000; }, fmt, &data))
    return image;
  const int32_t n = data.length() / 2;
  const int32_t size = n + (n & 1);
  str out = wav_header_sized(audio_format_ulaw, static_cast<uint32_t>(size));
  str body;
  char* b = str_fill(body, size);
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  for (int32_t i = 0; i < n; ++i)
    b[i] = static_cast<char>(ulaw_of_sample(static_cast<int16_t>(in[2 * i] | (in[2 * i + 1] << 8))));
  if (n & 1) b[n] = 0;
  return out + body;
}

str wav_resample_to_8k(const str& image) {
  wav_fmt fmt;
  str data;
  // Only whole multiples of 8000 Hz are averaged down; another rate would be
  // labelled 8000 Hz at the wrong speed.
  if (!walk(
          image,
          [](const wav_fmt& f) { return f.tag == 1 && f.channels == 1 && f.rate >= 8000 && f.rate % 8000 == 0; },
          fmt, &data))
    return str();
  const int32_t factor = static_cast<int32_t>(fmt.rate / 8000);
  const int32_t groups = data.length() / 2 / factor;
  str body;
  char* o = str_fill(body, groups * 2);
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  for (int32_t g = 0; g < groups; ++g) {
    int64_t sum = 0;
    for (int32_t k = 0; k < factor; ++k) {
      const int32_t i = (g * factor + k) * 2;
      sum += static_cast<int16_t>(in[i] | (in[i + 1] << 8));
    }
    int64_t v = sum / factor;
    if (v > 32767) v = 32767;
    if (v < -32767) v = -32767;
    o[2 * g] = static_cast<char>(v & 0xFF);
    o[2 * g + 1] = static_cast<char>((v >> 8) & 0xFF);
  }
  return wav_header_sized(audio_format_pcm, static_cast<uint32_t>(groups * 2)) + body;
}
