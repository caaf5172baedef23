// Key tones made by sox for the DTMF tests: each key 100 ms of its row and
// column sines mixed into one channel at a level, then 100 ms of pause,
// raw 16-bit signed samples at 8000 Hz; and a second sound mixed under them.
//
// Header-only, for the media tests alone; callers skip when sox is missing.
#pragma once

#include <string>

#include "tests/support/lo_capture.h"
#include "tests/support/temp_dir.h"

namespace sox_keys {

inline const std::string raw_format = " -t raw -r 8000 -c 1 -e signed -b 16 ";

// The file of the keys ("0"-"9", "*", "#", "A"-"D") in the directory, the
// level a sox gain in dB; after pad, sox pad arguments of the whole.
inline std::string key_tones(const temp_dir& dir, const std::string& keys, const std::string& level,
                             const std::string& pad = "") {
  static const std::string keypad = "123A456B789C*0#D";
  static const char* const rows_hz[] = {"697", "770", "852", "941"};
  static const char* const columns_hz[] = {"1209", "1336", "1477", "1633"};
  std::string parts;
  for (size_t i = 0; i < keys.size(); ++i) {
    const size_t at = keypad.find(keys[i]);
    const std::string tone = dir.file("key" + std::to_string(i) + ".raw");
    lo_tshark::lo_capture::shell("timeout 60 sox -n" + raw_format + tone + " synth 0.1 sine " + rows_hz[at / 4] + " sine " +
                                 columns_hz[at % 4] + " gain " + level + " pad 0 0.1");
    parts += raw_format + tone;
  }
  const std::string tones = dir.file("keys.raw");
  lo_tshark::lo_capture::shell("timeout 60 sox" + parts + raw_format + tones + (pad.empty() ? "" : " pad " + pad));
  return tones;
}

// The tones with a second sound (sox synth arguments) of the given seconds
// mixed in, into the file name of the directory.
inline std::string mixed_with(const temp_dir& dir, const std::string& tones, const std::string& sound,
                              double seconds, const std::string& name) {
  const std::string back = dir.file(name + "-back.raw");
  lo_tshark::lo_capture::shell("timeout 60 sox -n" + raw_format + back + " synth " + std::to_string(seconds) + " " + sound);
  const std::string mixed = dir.file(name + ".raw");
  lo_tshark::lo_capture::shell("timeout 60 sox -m -v 1" + raw_format + tones + " -v 1" + raw_format + back + raw_format + mixed);
  return mixed;
}

}  // namespace sox_keys
