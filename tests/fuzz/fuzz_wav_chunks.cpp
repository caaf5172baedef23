// Feeds arbitrary bytes as WAV files to every chunk walk: the image parser
// and linear conversion, the upload checks and conversions and the HTTP
// streamer (through a file).
// Whatever the bytes, nothing may crash, read past the image, or hand out
// more than the file can hold; the streamer must send exactly what it
// announced or report a short file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/audio/wav_checks.h"
#include "server/audio/wav_image.h"
#include "server/audio/wav_stream.h"

// Reports which invariant broke, then aborts.
static void fail(int line) {
  fprintf(stderr, "wav_chunks: check at line %d failed\n", line);
  abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const str image(data, static_cast<int32_t>(size));

  str samples;
  int32_t format = 0, channels = 0;
  parse_wav_image(image, samples, format, channels);
  if (samples.length() > image.length()) fail(__LINE__);
  bool truncated = false;
  const str linear = wav_image_to_linear(image, 48000, truncated);
  if (linear.length() > 48000) fail(__LINE__);

  wav_is_supported(image);
  wav_is_pcm_stereo_8k(image);
  if (wav_duration(image) > image.length() / 1625) fail(__LINE__);
  const str ulaw = wav_to_ulaw(image);
  if (ulaw != image && !wav_is_ulaw_mono_8k(ulaw)) fail(__LINE__);
  const str resampled = wav_resample_to_8k(image);
  if (!resampled.empty() && !wav_is_pcm_mono_8k(resampled)) fail(__LINE__);

  static std::string path;
  if (path.empty()) {
    char pattern[] = "/tmp/fuzz_wav_XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) return 0;
    close(fd);
    path = pattern;
    atexit([] { unlink(path.c_str()); });
  }
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool written = fwrite(data, 1, size, f) == size;
  if (fclose(f) != 0 || !written) return 0;
  wav_file file;
  wav_stream_open(file, str(path.c_str()));
  if (file.is_open()) {
    const int64_t announced = file.total_length();
    if (announced < 44) fail(__LINE__);
    int64_t sent = 0;
    for (int i = 0; i < 100; ++i) {
      const str piece = wav_stream_next_chunk(file);
      if (piece.empty()) break;
      if (piece.length() > 8192 + 44) fail(__LINE__);
      sent += piece.length();
    }
    if (sent > announced || (sent < announced && !file.short_read && !file.is_open())) {
      fprintf(stderr, "announced %lld sent %lld size %zu\n", (long long)announced, (long long)sent, size);
      fail(__LINE__);
    }
  }
  return 0;
}
