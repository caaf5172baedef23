// WAV files of the system's four audio formats: their codes and header
// templates, the walk over the chunks of a WAV file, GSM 06.10 blocks in the
// WAV49 layout, and the operations on whole files held in memory: finding
// the format and data, turning them into 16-bit linear samples, and joining
// two files of one format. Pure except append_wav_files (file work); any
// thread.
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/str.h"

// Audio format codes. PCM stereo carries WAV tag 1 and is told apart by its
// channel count; every file is at 8000 samples per second.
constexpr int32_t audio_format_gsm = 49;       // 65-byte WAV49 blocks of 320 samples
constexpr int32_t audio_format_ulaw = 7;       // one byte per sample
constexpr int32_t audio_format_pcm = 1;        // 16-bit little-endian mono
constexpr int32_t audio_format_pcm_stereo = 2; // 16-bit little-endian, two channels
constexpr int32_t wav49_block_size = 65;
constexpr int32_t wav49_block_samples = 320;

// Header templates, size fields 0: GSM 60 bytes, the others 44 bytes.
extern const str wav_header_gsm;
extern const str wav_header_pcm_mono;
extern const str wav_header_pcm_stereo;
extern const str wav_header_ulaw;
// The template of a format code; the empty text for any other code.
const str& wav_header_of(int32_t format);
// The template of format with its size fields set for data_size bytes of
// audio data (RIFF size, data size, and for GSM the fact sample count).
str wav_header_sized(int32_t format, uint32_t data_size);

// Bytes 0 to 3 of text as a little-endian number; bytes past its end count 0.
uint32_t wav_le32(const str& text);

// One chunk met by wav_chunk_walk: its id (4 bytes), the size its header
// declares, and the offset and length of its bytes in the image (cut at the
// end of the image).
struct wav_chunk {
  str id;
  uint32_t declared = 0;
  int32_t offset = 0;
  int32_t length = 0;
};

// Walks the chunks of a RIFF/WAVE image from offset 12; false when the image
// is no RIFF/WAVE file. visit(chunk) returns false to stop. The walk ends at
// the end of the image and, with stop_at_riff_size, at the RIFF size plus 8
// or at a chunk whose size reads negative as a signed number. The next
// chunk follows the declared bytes directly (no pad byte is skipped);
// positions are 64-bit, so no size moves the walk backwards or wraps it.
template <class F>
bool wav_chunk_walk(const str& image, bool stop_at_riff_size, F&& visit);

// GSM 06.10 decoder of WAV49 blocks: a fresh state decodes a file's blocks
// in turn, each into 320 samples (640 bytes, host order).
class wav49_decoder {
 public:
  wav49_decoder();
  ~wav49_decoder();
  wav49_decoder(const wav49_decoder&) = delete;
  wav49_decoder& operator=(const wav49_decoder&) = delete;
  // Back to a fresh state (WAV49 mode, first half of a block).
  void reset();
  // Decodes the 65 bytes at block into 320 samples at out.
  void decode(const unsigned char* block, int16_t* out);

 private:
  void* state_;
};

// Expands n u-law bytes into 2n bytes of 16-bit samples, low byte first.
void ulaw_expand_le(const unsigned char* in, int32_t n, char* out);

// The bytes of the "data" chunk, the low byte of the format tag and the low
// byte of the channel count (channels only written when a "fmt " chunk is
// found). format 0 and data empty for an image that is no RIFF/WAVE file.
void parse_wav_image(const str& image, str& data, int32_t& format, int32_t& channels);

// The audio of a WAV image as 16-bit linear samples (host order) of at most
// max_bytes; truncated tells whether the limit cut it. GSM and u-law mono
// are decoded; anything else is handed back as its data.
str wav_image_to_linear(const str& image, uint32_t max_bytes, bool& truncated);

// Writes destination: the data of first followed by the data of second,
// under the header of their common format. Files of different formats or
// channel counts are not joined (logged).
void append_wav_files(const str& destination, const str& first, const str& second);

// ---- implementation of the template ----
template <class F>
bool wav_chunk_walk(const str& image, bool stop_at_riff_size, F&& visit) {
  const int64_t n = image.length();
  if (n < 12) return false;
  const char* p = image.data();
  if (std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return false;
  int64_t end = n;
  if (stop_at_riff_size) {
    const int64_t riff_end = static_cast<int64_t>(static_cast<int32_t>(wav_le32(image.substr(4, 4)))) + 8;
    if (riff_end < end) end = riff_end;
  }
  int64_t pos = 12;
  while (pos + 8 <= end) {
    wav_chunk chunk;
    chunk.id = image.substr(static_cast<int32_t>(pos), 4);
    chunk.declared = wav_le32(image.substr(static_cast<int32_t>(pos) + 4, 4));
    if (stop_at_riff_size && static_cast<int32_t>(chunk.declared) < 0) break;
    pos += 8;
    const int64_t body_end = pos + chunk.declared < n ? pos + chunk.declared : n;
    chunk.offset = static_cast<int32_t>(pos);
    chunk.length = static_cast<int32_t>(body_end - pos);
    if (!visit(static_cast<const wav_chunk&>(chunk))) break;
    pos += chunk.declared;
  }
  return true;
}
