// The audio-file machinery that the media thread and the media handlers
// use: the file-writer request queue and the prompt reader. (The multicast
// sending sockets are in server/media/rtp_destination.h, the RTP streams of
// music sources in server/media/rtp_stream.h.)
//
// Stand-in until audio files exist: requests are handed to the observer and
// kept nowhere; the reader loads nothing in the program. Server side,
// srv_run_mutex held.
#pragma once

#include <cstdint>
#include <list>

#include "foundation/str.h"

// File-writer request kinds as the writer numbers them.
constexpr int file_request_delete = 3;
constexpr int file_request_flush = 5;

// Prepares the head request of the file-writer queue (nothing to prepare).
void fd_audio_prepare();
// Drops the name from the audio-file cache.
void audio_flush(const str& file);
// Drops the name from the cache and, unless cache_only, deletes the file.
void delete_something(const str& file, bool cache_only);

// Observer; null in the program.
extern void (*on_file_writer_request)(int kind, const str& file, bool flag);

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

// Says that record_file below writes no file: tests of the recordings that
// read the files back skip while it is true.
constexpr bool record_file_writes_nothing = true;

// One recording file of a leg or a conference room: opened with its log
// domain (id), name, format code (49 GSM, 1 linear, 2 linear two channels,
// 7 u-law), limit in seconds (0 none) and append flag; given 10 ms of
// samples at a time; closed, taking its final name when one was set.
struct record_file;
// Observer of the record files; null in the program. event: "open",
// "write", "close"; data: the samples of a write, the final name of a
// close (empty: the name stays).
extern void (*on_record_file)(const record_file& file, const char* event, const str& data);

struct record_file {
  uint32_t id = 0;
  str name;
  str final_name;
  uint32_t format = 0;
  uint32_t limit = 0;  // in 10 ms units
  bool append = false;
  void open(uint32_t owner, const str& file, uint32_t format_code, uint32_t max_seconds, bool keep_existing) {
    close();
    id = owner;
    name = file;
    format = format_code;
    limit = max_seconds * 100;
    append = keep_existing;
    if (on_record_file) on_record_file(*this, "open", str());
  }
  bool is_open() const { return !name.empty(); }
  void set_final_name(const str& file) { final_name = file; }
  void close() {
    if (is_open() && on_record_file) on_record_file(*this, "close", final_name);
    name = str();
    final_name = str();
    format = 0;
    limit = 0;
    append = false;
  }
  void write(const str& samples) {
    if (is_open() && on_record_file) on_record_file(*this, "write", samples);
  }
};

// Queues an append of data to the file name (kind 2 of the file writer):
// create starts the file anew, last closes it and reports it written. A
// name of 1024 bytes or more or data of more than 131072 bytes is refused
// with a log line. Nothing else happens in the program.
void append_something(uint32_t id, const str& extra, const str& name, const str& data, uint32_t format,
                      bool create, bool last, uint32_t total);
// Observer of the appends above; null in the program.
extern void (*on_file_append)(uint32_t id, const str& name, const str& data, bool create, bool last);

// Removes the leg's entry from the audio-file streaming table.
void drop_file_stream(int32_t port_index);
