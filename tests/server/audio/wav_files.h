// WAV files for the audio tests: images built field by field, and files that
// sox or ffmpeg make and decode. Header-only, for tests alone.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/str.h"
#include "tests/support/python_peer.h"
#include "tests/support/temp_dir.h"

namespace wav_files {

inline std::string le16(uint32_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
inline std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

inline std::string chunk(const std::string& id, const std::string& body) { return id + le32(body.size()) + body; }

// A "fmt " chunk body of 16 bytes.
inline std::string fmt_body(uint32_t tag, uint32_t channels, uint32_t rate) {
  const uint32_t bits = tag == 1 ? 16 : 8;
  return le16(tag) + le16(channels) + le32(rate) + le32(rate * channels * bits / 8) +
         le16(channels * bits / 8) + le16(bits);
}

// RIFF/WAVE around the chunks, with the RIFF size they make.
inline std::string riff(const std::string& chunks) { return "RIFF" + le32(chunks.size() + 4) + "WAVE" + chunks; }

inline std::string wav(uint32_t tag, uint32_t channels, uint32_t rate, const std::string& data) {
  return riff(chunk("fmt ", fmt_body(tag, channels, rate)) + chunk("data", data));
}

inline str to_str(const std::string& s) { return str(s.data(), static_cast<int32_t>(s.size())); }
inline std::string text(const str& s) { return std::string(s.data(), s.length()); }

// Runs a shell command; true when it exits with 0.
inline bool sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// sox makes path from a second of two mixed sines at rate and channels with
// the given output options (such as "-e gsm-full-rate"); true when it did.
inline bool sox_make(const std::string& path, const std::string& options, int rate, int channels,
                     double seconds = 1.0) {
  return sh("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " " + options + " " + path +
            " synth " + std::to_string(seconds) + " sine 440 sine 1130 remix - gain -3 channels " +
            std::to_string(channels));
}

// sox's own decoding of a file: 16-bit signed little-endian samples.
inline std::string sox_decode(const std::string& dir, const std::string& path) {
  const std::string out = dir + "/decoded.raw";
  if (!sh("sox " + path + " -t raw -e signed -b 16 -L " + out)) return std::string();
  return file_text(out);
}

// ffmpeg's decoding of a file: 16-bit signed little-endian samples.
inline std::string ffmpeg_decode(const std::string& dir, const std::string& path) {
  const std::string out = dir + "/ffmpeg.raw";
  if (!sh("ffmpeg -nostdin -y -loglevel error -i " + path + " -f s16le -acodec pcm_s16le " + out)) return std::string();
  return file_text(out);
}

}  // namespace wav_files
