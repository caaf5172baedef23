// Test signals and quality measures for the codec tests: a speech-like
// test signal, the SNR of a decoded signal against its source after the
// best delay and gain, and raw-file round trips through the ffmpeg program.
// Header-only; the test's own thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/str.h"
#include "tests/support/python_peer.h"
#include "tests/support/temp_dir.h"

namespace codec_signals {

// Gliding tones of varying loudness with a little noise, 8000 Hz.
inline std::vector<int16_t> speech_like(int32_t samples, uint32_t seed = 1) {
  std::vector<int16_t> out(static_cast<size_t>(samples));
  double phase1 = 0, phase2 = 0;
  for (int32_t i = 0; i < samples; ++i) {
    const double t = i / 8000.0;
    phase1 += 2 * M_PI * (300 + 200 * std::sin(2 * M_PI * 1.3 * t)) / 8000.0;
    phase2 += 2 * M_PI * (1100 + 500 * std::sin(2 * M_PI * 0.7 * t)) / 8000.0;
    const double envelope = 0.55 + 0.45 * std::sin(2 * M_PI * 2.1 * t);
    seed = seed * 1103515245u + 12345u;
    const double noise = (static_cast<int32_t>(seed >> 16 & 0x7FFF) - 16384) / 16384.0;
    const double v = envelope * (9000 * std::sin(phase1) + 4000 * std::sin(phase2)) + 300 * noise;
    out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v));
  }
  return out;
}

inline str to_str(const std::vector<int16_t>& samples) {
  return str(samples.data(), static_cast<int32_t>(2 * samples.size()));
}

inline std::vector<int16_t> to_samples(const str& bytes) {
  std::vector<int16_t> out(static_cast<size_t>(bytes.length() / 2));
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), 2 * out.size());
  return out;
}

inline std::vector<int16_t> to_samples(const std::string& bytes) {
  std::vector<int16_t> out(bytes.size() / 2);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), 2 * out.size());
  return out;
}

// SNR in dB of `decoded` against `source`, at the delay (0 to max_delay
// samples, decoded behind source) and gain that fit best; the first `skip`
// samples are left out while the coders settle.
inline double snr_db(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded, int32_t max_delay = 40,
                     int32_t skip = 400) {
  double best = -1000;
  for (int32_t delay = 0; delay <= max_delay; ++delay) {
    double sx = 0, sy = 0, sxy = 0;
    const size_t n = std::min(source.size(), decoded.size() > static_cast<size_t>(delay)
                                                 ? decoded.size() - static_cast<size_t>(delay)
                                                 : 0);
    if (n <= static_cast<size_t>(skip)) continue;
    for (size_t i = static_cast<size_t>(skip); i < n; ++i) {
      const double x = source[i], y = decoded[i + static_cast<size_t>(delay)];
      sx += x * x, sy += y * y, sxy += x * y;
    }
    if (sy == 0) continue;
    const double gain = sxy / sy;
    const double noise = sx - 2 * gain * sxy + gain * gain * sy;
    const double snr = 10 * std::log10(sx / std::max(noise, 1e-9));
    if (snr > best) best = snr;
  }
  return best;
}

inline bool ffmpeg_available() { return python_peer::on_path("ffmpeg"); }

// Runs ffmpeg on one input file and returns the output file's bytes.
inline std::string ffmpeg(const std::string& input_bytes, const std::string& input_args,
                          const std::string& output_args) {
  temp_dir dir("codec_ffmpeg_");
  const std::string in = dir.write("in", input_bytes);
  const std::string out = dir.file("out");
  const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + input_args + " -i " + in + " " +
                              output_args + " " + out + " > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return "";
  return dir.read("out");
}

}  // namespace codec_signals
