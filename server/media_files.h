// Audio files of the server side: the file-writer request queue with its
// thread, the shared audio cache, and the recording files of legs and
// conference rooms.
//
// The media thread never waits for the disk: every file operation is queued
// here (srv_run_mutex held) and worked off one at a time by the file-writer
// thread through one hand-over slot. Files that are read stay whole in the
// audio cache, shared by every reader.
#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "foundation/str.h"
#include "server/audio/wav_image.h"  // the audio format codes

// File-writer request kinds.
constexpr int file_request_read_open = 0;
constexpr int file_request_read_close = 1;
constexpr int file_request_append = 2;
constexpr int file_request_delete = 3;
constexpr int file_request_rename = 4;
constexpr int file_request_flush = 5;

// Largest piece the slot carries and the longest path (with its NUL).
constexpr int32_t file_slot_bytes = 131072;
constexpr int32_t file_path_bytes = 1024;

struct file_request {
  int32_t kind = 0;
  str name;
  str second;  // append: the bytes; rename: the new name
  uint32_t format = 0;
  uint32_t total = 0;
  bool create = false;
  bool last = false;
  bool cache_only = false;
  uint32_t id = 0;
  str extra;
  bool started = false;
};
extern std::deque<file_request> file_requests;

struct audio_cache_entry {
  int32_t usage = 0;
  int32_t keep = 0;     // seconds
  uint64_t expiry = 0;  // monotonic ns
  str content;
};
extern std::map<str, audio_cache_entry> audio_cache;

// The WAV header of a format with its size fields 0 (60 bytes for GSM, 44
// for the others); empty for any other format.
str wav_header_template(uint32_t format);

// Queueing; the caller holds srv_run_mutex.
void read_open(const str& name, bool keep_long);
void read_close(const str& name);
// Appends data to the file name: create starts the file anew, last writes
// the final WAV header (formats 49, 7, 1, 2; other formats are raw bytes,
// such as packet captures) and reports the file written. A name of 1024
// bytes or more or data of more than 131072 bytes is refused with a log line.
void append_something(uint32_t id, const str& extra, const str& name, const str& data, uint32_t format,
                      bool create, bool last, uint32_t total);
// Drops the name from the cache and, unless cache_only, deletes the file.
void delete_something(const str& file, bool cache_only);
void rename_something(const str& name, const str& new_name, uint32_t id);
// Drops the name from the audio-file cache.
void audio_flush(const str& file);

// Works the queue on the media thread (srv_run_mutex held).
void fd_audio_prepare();
void next_request();

// Entry of the file-writer thread; the argument is ignored and the function
// never returns.
void* file_writer_thread(void* unused);
// One slot operation done on the calling thread (tests drive the writer
// with it instead of the thread): returns false when the slot was free.
bool file_writer_step();
// Waits up to wait_ms for an operation unless one is pending, then does it:
// the body of the thread's loop.
bool file_writer_serve(uint32_t wait_ms);

str get_audio_stat();
str get_cache_filenames();

// Observers; null in the program.
extern void (*on_file_writer_request)(int kind, const str& file, bool flag);
extern void (*on_file_append)(uint32_t id, const str& name, const str& data, bool create, bool last);

// One recording file of a leg or a conference room: opened with its log
// domain (id), name, format code and limit in seconds (0 none) and append
// flag; given 10 ms of samples at a time (160 bytes mono, 320 bytes two
// channels); closed, taking its final name when one was set.
struct record_file;
// Observer of the record files; null in the program. event: "open",
// "write", "close"; data: the samples of a write, the final name of a
// close (empty: the name stays).
extern void (*on_record_file)(const record_file& file, const char* event, const str& data);

struct gsm_state;

struct record_file {
  uint32_t id = 0;
  uint32_t received = 0;  // bytes of samples handed to write
  uint32_t written = 0;   // audio data bytes produced since the opening
  uint32_t limit = 0;     // in 10 ms units; 0 none
  uint32_t units = 0;     // 10 ms pieces accepted
  str name;
  str final_name;
  str pending;  // encoded bytes not yet handed to the writer
  uint32_t format = 0;
  bool create = true;
  bool append = false;  // opened to continue what the file holds
  str gsm_input;
  gsm_state* gsm = nullptr;

  record_file() = default;
  // Copies exist only where tables of legs are made or grown, of closed
  // files; a copy gets an encoder of its own.
  record_file(const record_file& other);
  record_file& operator=(const record_file& other);
  record_file(record_file&& other) noexcept;
  record_file& operator=(record_file&& other) noexcept;
  // The owners close their files (tables of legs are copied and destroyed
  // while they grow, so destroying one closes nothing).
  ~record_file();

  void open(uint32_t owner, const str& file, uint32_t format_code, uint32_t max_seconds, bool keep_existing);
  bool is_open() const { return !name.empty(); }
  void set_final_name(const str& file) { final_name = file; }
  void close();
  void write(const str& samples);

 private:
  void store(const str& piece);
  void reset();
  void new_encoder();
};
