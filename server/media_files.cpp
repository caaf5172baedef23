#include "server/media_files.h"

#include <fcntl.h>
#include <gsm/gsm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "foundation/clock.h"
#include "foundation/escape.h"
#include "foundation/file_util.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "foundation/timer.h"
#include "server/codecs/g711.h"
#include "server/core/recording_messages.h"

std::deque<file_request> file_requests;
std::map<str, audio_cache_entry> audio_cache;
void (*on_file_writer_request)(int kind, const str& file, bool flag) = nullptr;
void (*on_file_append)(uint32_t id, const str& name, const str& data, bool create, bool last) = nullptr;
void (*on_record_file)(const record_file& file, const char* event, const str& data) = nullptr;

namespace {

// Directories and recordings are kept from other users of the machine;
// packet captures (raw bytes, format none of the audio ones) hold whole
// calls including their signalling and stay with the owner alone.
constexpr mode_t directory_mode = 0750;
constexpr mode_t audio_file_mode = 0640;
constexpr mode_t capture_file_mode = 0600;

enum slot_operation { op_none = 0, op_open_read = 1, op_read_more = 2, op_write = 3, op_unlink = 4, op_rename = 5 };

// The hand-over area: filled by the media side while busy is clear, worked
// by the file-writer thread while busy is set.
struct writer_slot {
  std::atomic<bool> busy{false};
  int32_t operation = op_none;
  char path[file_path_bytes] = {};
  std::vector<char> data = std::vector<char>(file_slot_bytes);
  int32_t length = 0;
  bool create = false;
  bool last = false;
  int32_t format = 0;
  int32_t total = 0;
  bool failed = false;  // the write did not reach the disk whole
  int error = 0;
  int descriptor = -1;  // the file-writer thread's alone
};
writer_slot slot;
str read_buffer;
wakeup writer_wakeup;
std::set<str> failed_files;  // names with an append that failed since their creation

bool is_audio_format(uint32_t format) {
  return format == audio_format_gsm || format == audio_format_ulaw || format == audio_format_pcm ||
         format == audio_format_pcm_stereo;
}

// The path of a name: backslashes become "/", NUL bytes are left out.
str file_path(const str& name) {
  str out;
  for (int32_t i = 0; i < name.length(); ++i) {
    const char c = name.data()[i];
    if (c == '\\')
      out.append_char('/');
    else if (c != 0)
      out.append_char(c);
  }
  return out;
}

void copy_path(char* to, const str& path) {
  memcpy(to, path.data(), static_cast<size_t>(path.length()));
  to[path.length()] = 0;
}

void start_writer_op(int32_t operation) {
  slot.operation = operation;
  slot.busy.store(true, std::memory_order_release);
  writer_wakeup.signal();
}

void put32(char* at, uint32_t v) {
  at[0] = static_cast<char>(v & 0xff);
  at[1] = static_cast<char>((v >> 8) & 0xff);
  at[2] = static_cast<char>((v >> 16) & 0xff);
  at[3] = static_cast<char>((v >> 24) & 0xff);
}
void put16(char* at, uint32_t v) {
  at[0] = static_cast<char>(v & 0xff);
  at[1] = static_cast<char>((v >> 8) & 0xff);
}

void log_media(int level, const str& text) {
  if (should_log(log_cat_media, level)) log_add_message_global(log_cat_media, level, 0, text, str());
}

bool write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Fills h (room for 60 bytes) with the header of an audio format and
// returns its size; 0 for other formats. No str: the writer thread uses it.
int32_t wav_header_bytes(uint32_t format, char* h) {
  if (!is_audio_format(format)) return 0;
  const bool gsm = format == audio_format_gsm;
  const int32_t size = gsm ? 60 : 44;
  memset(h, 0, static_cast<size_t>(size));
  memcpy(h, "RIFF", 4);
  memcpy(h + 8, "WAVEfmt ", 8);
  const uint32_t channels = format == audio_format_pcm_stereo ? 2 : 1;
  if (gsm) {
    put32(h + 16, 20);
    put16(h + 20, 49);
    put16(h + 22, 1);
    put32(h + 24, 8000);
    put32(h + 28, 1625);  // 65 bytes per 320 samples
    put16(h + 32, 65);
    put16(h + 34, 0);
    put16(h + 36, 2);
    put16(h + 38, 320);
    memcpy(h + 40, "fact", 4);
    put32(h + 44, 4);
    memcpy(h + 52, "data", 4);
  } else {
    const uint32_t bytes_per_sample = format == audio_format_ulaw ? 1 : 2;
    put32(h + 16, 16);
    put16(h + 20, format == audio_format_ulaw ? 7 : 1);
    put16(h + 22, channels);
    put32(h + 24, 8000);
    put32(h + 28, 8000 * channels * bytes_per_sample);
    put16(h + 32, channels * bytes_per_sample);
    put16(h + 34, bytes_per_sample * 8);
    memcpy(h + 36, "data", 4);
  }
  return size;
}

// Operation 3: append the slot's bytes; the last append of an audio file
// writes the final header, whose sizes cover the whole file (a continued
// file included).
void do_write() {
  const bool audio = is_audio_format(static_cast<uint32_t>(slot.format));
  const mode_t mode = audio ? audio_file_mode : capture_file_mode;
  int fd = -1;
  bool ok = true;
  if (slot.create) {
    for (char* p = slot.path + 1; *p; ++p) {
      if (*p != '/') continue;
      *p = 0;
      mkdir(slot.path, directory_mode);
      *p = '/';
    }
    fd = ::open(slot.path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd >= 0 && audio) {
      char header[60];
      const int32_t size = wav_header_bytes(static_cast<uint32_t>(slot.format), header);
      ok = write_all(fd, header, static_cast<size_t>(size));
    }
  } else {
    fd = ::open(slot.path, O_WRONLY | O_CLOEXEC);
    if (fd >= 0 && lseek(fd, 0, SEEK_END) < 0) ok = false;
  }
  if (fd < 0) {
    slot.failed = true;
    slot.error = errno;
    return;
  }
  if (ok && slot.length > 0) ok = write_all(fd, slot.data.data(), static_cast<size_t>(slot.length));
  if (ok && slot.last && audio) {
    char h[60];
    const int64_t hdr = wav_header_bytes(static_cast<uint32_t>(slot.format), h);
    const off_t end = lseek(fd, 0, SEEK_END);
    // The data chunk is everything after the header, however many openings
    // wrote it; the request's total counts only the newest one.
    uint32_t total = end > hdr ? static_cast<uint32_t>(end - hdr) : 0;
    uint32_t pad = 0;
    if (total & 1) {
      const char zero = 0;
      ok = write_all(fd, &zero, 1);
      pad = 1;
    }
    put32(h + 4, total + static_cast<uint32_t>(hdr) - 8 + pad);
    if (slot.format == static_cast<int32_t>(audio_format_gsm)) {
      put32(h + 56, total);
      put32(h + 48, total / 65 * 320);
    } else {
      put32(h + 40, total);
    }
    if (ok) ok = pwrite(fd, h, static_cast<size_t>(hdr), 0) == hdr;
  }
  if (!ok) {
    slot.failed = true;
    slot.error = errno;
  }
  if (::close(fd) != 0 && !slot.failed) {
    slot.failed = true;
    slot.error = errno;
  }
}

void do_read_more() {
  slot.length = 0;
  if (slot.descriptor < 0) return;
  ssize_t n;
  do n = ::read(slot.descriptor, slot.data.data(), file_slot_bytes);
  while (n < 0 && errno == EINTR);
  if (n > 0) slot.length = static_cast<int32_t>(n);
  if (n < file_slot_bytes) {
    ::close(slot.descriptor);
    slot.descriptor = -1;
  }
}

}  // namespace

str wav_header_template(uint32_t format) {
  char h[60];
  const int32_t size = wav_header_bytes(format, h);
  return size ? str(h, size) : str();
}

namespace {
void queue(file_request&& r) { file_requests.push_back(std::move(r)); }
}  // namespace

void read_open(const str& name, bool keep_long) {
  srv_run_mutex.must_own("read_open", 1);
  file_request r;
  r.kind = file_request_read_open;
  r.name = name;
  r.last = keep_long;
  queue(std::move(r));
}

void read_close(const str& name) {
  srv_run_mutex.must_own("read_close", 1);
  file_request r;
  r.kind = file_request_read_close;
  r.name = name;
  queue(std::move(r));
}

void append_something(uint32_t id, const str& extra, const str& name, const str& data, uint32_t format,
                      bool create, bool last, uint32_t total) {
  srv_run_mutex.must_own("append_something", 1);
  if (on_file_append) on_file_append(id, name, data, create, last);
  file_request r;
  r.kind = file_request_append;
  r.id = id;
  r.extra = extra;
  r.name = name;
  r.second = data;
  r.format = format;
  r.create = create;
  r.last = last;
  r.total = total;
  queue(std::move(r));
}

void delete_something(const str& file, bool cache_only) {
  srv_run_mutex.must_own("delete_something", 1);
  if (on_file_writer_request) on_file_writer_request(file_request_delete, file, cache_only);
  file_request r;
  r.kind = file_request_delete;
  r.name = file;
  r.cache_only = cache_only;
  queue(std::move(r));
}

void rename_something(const str& name, const str& new_name, uint32_t id) {
  srv_run_mutex.must_own("rename_something", 1);
  file_request r;
  r.kind = file_request_rename;
  r.name = name;
  r.second = new_name;
  r.id = id;
  queue(std::move(r));
}

void audio_flush(const str& file) {
  srv_run_mutex.must_own("audio_flush", 1);
  if (on_file_writer_request) on_file_writer_request(file_request_flush, file, false);
  file_request r;
  r.kind = file_request_flush;
  r.name = file;
  queue(std::move(r));
}

void next_request() {
  srv_run_mutex.must_own("next_request", 1);
  if (file_requests.empty()) return;
  file_requests.pop_front();
  slot.operation = op_none;
  slot.busy.store(false, std::memory_order_release);
  fd_audio_prepare();
}

// Works the head of the queue; requests that need no disk work are all
// finished in one call (a loop, not a recursion).
void fd_audio_prepare() {
  srv_run_mutex.must_own("fd_audio_prepare", 1);
  for (;;) {
    if (file_requests.empty() || slot.busy.load(std::memory_order_acquire)) return;
    file_request& r = file_requests.front();
    const uint64_t now = now_ns();
    switch (r.kind) {
      case file_request_read_open: {
        if (!r.started) {
          if (auto found = audio_cache.find(r.name); found != audio_cache.end()) {
            found->second.usage++;
            found->second.expiry = now + static_cast<uint64_t>(seconds_to_ns(found->second.keep));
            break;
          }
          r.started = true;
          read_buffer = str();
          const str path = file_path(r.name);
          if (path.length() + 1 >= file_path_bytes) break;
          copy_path(slot.path, path);
          start_writer_op(op_open_read);
          return;
        }
        if (slot.length > 0) read_buffer.append_bytes(slot.data.data(), slot.length);
        if (slot.length >= file_slot_bytes) {
          start_writer_op(op_read_more);
          return;
        }
        audio_cache_entry& e = audio_cache[r.name];
        e.usage = 1;
        e.keep = r.last ? 3600 : 60;
        e.expiry = now + static_cast<uint64_t>(seconds_to_ns(e.keep));
        e.content = read_buffer;
        read_buffer = str();
        break;
      }
      case file_request_read_close: {
        if (auto found = audio_cache.find(r.name); found != audio_cache.end())
          found->second.usage--;
        else
          log_media(5, str::format("Media: File %s not found in the cache for closing", fmt_str(r.name)));
        std::vector<str> drop;
        for (const auto& [name, e] : audio_cache)
          if (e.usage == 0 && (e.expiry == 0 || e.expiry < now)) drop.push_back(name);
        for (const str& name : drop) {
          log_media(8, str::format("Media: Dropping %s from cache", fmt_str(name)));
          audio_cache.erase(name);
        }
        break;
      }
      case file_request_append: {
        audio_cache.erase(r.name);
        if (!r.started) {
          const str path = file_path(r.name);
          if (path.length() + 1 < file_path_bytes && r.second.length() <= file_slot_bytes) {
            copy_path(slot.path, path);
            if (!r.second.empty()) memcpy(slot.data.data(), r.second.data(), static_cast<size_t>(r.second.length()));
            slot.length = r.second.length();
            slot.create = r.create;
            slot.last = r.last;
            slot.total = static_cast<int32_t>(r.total);
            slot.format = static_cast<int32_t>(r.format);
            slot.failed = false;
            slot.error = 0;
            r.started = true;
            start_writer_op(op_write);
            return;
          }
          log_media(4, str::format("Media: Append request for file %s failed because it cannot send %d bytes",
                                   fmt_str(r.name), fmt_int(r.second.length())));
          break;
        }
        if (r.create) failed_files.erase(r.name);
        if (slot.failed) {
          log_media(2, str::format("Media: Writing %d bytes to file %s failed: %s", fmt_int(r.second.length()),
                                   fmt_str(r.name), fmt_str(str(strerror(slot.error)))));
          slot.failed = false;
          failed_files.insert(r.name);
        }
        if (r.last) {
          // A file that lost a piece is not what it should be: it is not
          // reported as written.
          if (failed_files.erase(r.name))
            log_media(2, str::format("Media: File %s is incomplete and not reported as written", fmt_str(r.name)));
          else
            out_media_file_written(static_cast<int32_t>(r.id), r.extra, r.name);
        }
        break;
      }
      case file_request_delete: {
        if (r.cache_only) {
          audio_cache.erase(r.name);
          break;
        }
        if (r.started) break;
        audio_cache.erase(r.name);
        const str path = file_path(r.name);
        if (path.length() + 1 >= file_path_bytes) break;
        copy_path(slot.path, path);
        r.started = true;
        start_writer_op(op_unlink);
        return;
      }
      case file_request_rename: {
        if (r.started) break;
        audio_cache.erase(r.name);
        const str path = file_path(r.name);
        const str to = file_path(r.second);
        if (path.length() + 1 >= file_path_bytes || to.length() + 1 >= file_slot_bytes) break;
        copy_path(slot.path, path);
        copy_path(slot.data.data(), to);
        r.started = true;
        start_writer_op(op_rename);
        return;
      }
      case file_request_flush:
        audio_cache.erase(r.name);
        break;
      default:
        break;
    }
    file_requests.pop_front();
    slot.operation = op_none;
  }
}

bool file_writer_step() {
  if (!slot.busy.load(std::memory_order_acquire)) return false;
  switch (slot.operation) {
    case op_open_read:
      if (slot.descriptor >= 0) ::close(slot.descriptor);
      slot.descriptor = ::open(slot.path, O_RDONLY | O_CLOEXEC);
      do_read_more();
      break;
    case op_read_more:
      do_read_more();
      break;
    case op_write:
      do_write();
      break;
    case op_unlink:
      unlink(slot.path);
      break;
    case op_rename:
      rename(slot.path, slot.data.data());
      break;
    default:
      break;
  }
  slot.busy.store(false, std::memory_order_release);
  return true;
}

bool file_writer_serve(uint32_t wait_ms) {
  if (!slot.busy.load(std::memory_order_acquire)) writer_wakeup.wait(wait_ms);
  return file_writer_step();
}

void* file_writer_thread(void*) {
  for (;;) file_writer_serve(10000);
}

str get_audio_stat() {
  int32_t n;
  {
    mutex_guard held(srv_run_mutex, "get_audio_stat");
    n = static_cast<int32_t>(audio_cache.size());
  }
  return str::format("WAV cache: %d", fmt_int(n));
}

str get_cache_filenames() {
  str joined;
  {
    mutex_guard held(srv_run_mutex, "get_cache_filenames");
    const uint64_t now = now_ns();
    bool first = true;
    for (const auto& [name, e] : audio_cache) {
      const int seconds = e.expiry > now ? ns_to_s_rounded(static_cast<int64_t>(e.expiry - now)) : 0;
      if (!first) joined.append_char(',');
      first = false;
      joined += str::format("{\"name\":\"%s\",\"usage\":%d,\"duration\":%d,\"size\":%d}", fmt_str(json_escape(name)),
                            fmt_int(e.usage), fmt_int(seconds), fmt_int(e.content.length()));
    }
  }
  return "[" + joined + "]";
}

// The recording files.

namespace {
constexpr int32_t pending_flush_bytes = 126976;  // hand over beyond this
constexpr int32_t gsm_block_input = 640;         // 320 samples make one 65-byte block
constexpr int32_t gsm_block_bytes = 65;

bool host_big_endian() {
  const uint16_t one = 1;
  unsigned char b[2];
  memcpy(b, &one, 2);
  return b[1] == 1;
}
}  // namespace

record_file::record_file(const record_file& other) { *this = other; }

record_file& record_file::operator=(const record_file& other) {
  if (this == &other) return *this;
  if (gsm) gsm_destroy(gsm);
  gsm = nullptr;
  id = other.id;
  received = other.received;
  written = other.written;
  limit = other.limit;
  units = other.units;
  name = other.name;
  final_name = other.final_name;
  pending = other.pending;
  format = other.format;
  create = other.create;
  append = other.append;
  gsm_input = other.gsm_input;
  return *this;
}

record_file::record_file(record_file&& other) noexcept { *this = std::move(other); }

record_file& record_file::operator=(record_file&& other) noexcept {
  if (this == &other) return *this;
  if (gsm) gsm_destroy(gsm);
  id = other.id;
  received = other.received;
  written = other.written;
  limit = other.limit;
  units = other.units;
  name = std::move(other.name);
  final_name = std::move(other.final_name);
  pending = std::move(other.pending);
  format = other.format;
  create = other.create;
  append = other.append;
  gsm_input = std::move(other.gsm_input);
  gsm = other.gsm;
  other.gsm = nullptr;
  other.name = str();
  return *this;
}

record_file::~record_file() {
  if (gsm) gsm_destroy(gsm);
}

void record_file::new_encoder() {
  if (gsm) gsm_destroy(gsm);
  gsm = gsm_create();
  int one = 1, zero = 0;
  gsm_option(gsm, GSM_OPT_WAV49, &one);
  gsm_option(gsm, GSM_OPT_FRAME_INDEX, &zero);
}

void record_file::reset() {
  received = written = limit = units = 0;
  format = 0;
  create = true;
  append = false;
  name = str();
  final_name = str();
  pending = str();
  gsm_input = str();
}

void record_file::open(uint32_t owner, const str& file, uint32_t format_code, uint32_t max_seconds,
                       bool keep_existing) {
  close();
  id = owner;
  name = file;
  format = format_code;
  limit = max_seconds * 100;
  append = keep_existing;
  create = !(keep_existing && file_has_content(file));
  if (format == audio_format_gsm) new_encoder();
  if (on_record_file) on_record_file(*this, "open", str());
}

// Every piece is written from the first on and none is held back: the
// file holds all the audio its owner handed over.
void record_file::write(const str& samples) {
  if (!is_open()) return;
  if (on_record_file) on_record_file(*this, "write", samples);
  received += static_cast<uint32_t>(samples.length());
  store(samples);
}

void record_file::store(const str& piece) {
  if (limit > 0 && units >= limit) return;
  const int32_t n = piece.length();
  // One unit is 10 ms: 160 bytes of mono samples, 320 of two channels.
  const int32_t unit_bytes = format == audio_format_pcm_stereo ? 320 : 160;
  if (format == audio_format_gsm) {
    if (!gsm) new_encoder();
    gsm_input += piece;
    units += static_cast<uint32_t>(n / unit_bytes);
    while (gsm_input.length() >= gsm_block_input) {
      gsm_signal in[320];
      memcpy(in, gsm_input.data(), sizeof in);
      gsm_input = gsm_input.substr_from(gsm_block_input);
      if (host_big_endian())
        for (auto& s : in) s = static_cast<gsm_signal>(__builtin_bswap16(static_cast<uint16_t>(s)));
      gsm_byte block[gsm_block_bytes] = {};
      gsm_encode(gsm, in, block);
      gsm_encode(gsm, in + 160, block + 32);
      pending.append_bytes(block, gsm_block_bytes);
      written += gsm_block_bytes;
    }
  } else if (format == audio_format_ulaw) {
    units += static_cast<uint32_t>(n / unit_bytes);
    pending += ulaw_encode(piece);
    written += static_cast<uint32_t>(n / 2);
  } else {
    units += static_cast<uint32_t>(n / unit_bytes);
    if (host_big_endian()) {
      str swapped(piece.data(), n);
      char* p = const_cast<char*>(swapped.data());
      for (int32_t i = 0; i + 1 < n; i += 2) std::swap(p[i], p[i + 1]);
      pending += swapped;
    } else {
      pending += piece;
    }
    written += static_cast<uint32_t>(n);
  }
  if (pending.length() > pending_flush_bytes) {
    append_something(id, str(), name, pending, format, create, false, written);
    create = false;
    pending = str();
  }
}

void record_file::close() {
  if (is_open()) {
    srv_run_mutex.must_own("close", 1);
    if (on_record_file) on_record_file(*this, "close", final_name);
    append_something(id, str(), name, pending, format, create, true, written);
    create = false;
    pending = str();
    if (!final_name.empty() && final_name != name) rename_something(name, final_name, id);
  }
  reset();
}
