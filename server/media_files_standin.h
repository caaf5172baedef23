// The prompt reader of a leg and the audio-file streaming table. (The file
// writer and recording files are in server/media_files.h, the multicast
// sending sockets in server/media/rtp_destination.h, the RTP streams of
// music sources in server/media/rtp_stream.h.)
//
// Stand-in until prompts play: the reader loads nothing in the program.
// Server side, srv_run_mutex held.
#pragma once

#include <cstdint>
#include <list>

#include "foundation/str.h"
#include "server/media_files.h"

// The 16-bit linear samples (8000 Hz, host order) of a file the stand-in
// reader loads; null in the program, where nothing loads. Tests set it.
extern bool (*audio_reader_load_hook)(const str& name, str& samples);

// A leg's prompt reader: one prompt file, pause or tone text at a time.
// keep_long keeps the file cached longer (music on hold).
struct audio_reader {
  str file;         // what is open, empty when closed
  int32_t speed = 1;
  str samples;      // the loaded file (through the load hook)
  int32_t offset = 0;
  bool loaded = false;
  bool open(const str& name, bool keep_long) {
    (void)keep_long;
    close();
    file = name;
    if (audio_reader_load_hook) loaded = audio_reader_load_hook(name, samples);
    return true;
  }
  bool is_open() const { return !file.empty(); }
  // Open and its data loaded, so its length is known.
  bool is_loaded() const { return is_open() && loaded; }
  void close() {
    file = str();
    speed = 1;
    samples = str();
    offset = 0;
    loaded = false;
  }
  // Up to count bytes of samples from where the reader stands.
  str read(int32_t count) {
    if (!is_loaded() || count <= 0) return str();
    const int32_t n = count < samples.length() - offset ? count : samples.length() - offset;
    const str out = samples.substr(offset, n);
    offset += n;
    return out;
  }
  int64_t length_ms() const { return samples.length() / 16; }
  int64_t position_ms() const { return offset / 16; }
  // Moves on by ms, at most to the end of the file.
  void skip_ms(int64_t ms) {
    const int64_t to = offset + ms * 16;
    offset = static_cast<int32_t>(to < samples.length() ? to : samples.length());
  }
  void rewind() { offset = 0; }
};

// Removes the leg's entry from the audio-file streaming table.
void drop_file_stream(int32_t port_index);
