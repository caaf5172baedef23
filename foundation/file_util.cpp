#include "foundation/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "foundation/log.h"

namespace {

constexpr int32_t write_piece = 262144;  // bytes per write call
constexpr int32_t read_block = 16384;    // bytes per read of a file of unknown size
// Largest file read into one str: lengths are signed 32-bit and the pool
// needs room for its header.
constexpr int64_t largest_readable = INT32_MAX - 65536;

std::atomic<int> write_fault_countdown{0};

// Whether the current write step is the one a test asked to fail.
bool write_fault_fires() {
  if (write_fault_countdown.load(std::memory_order_relaxed) <= 0) return false;
  if (write_fault_countdown.fetch_sub(1, std::memory_order_relaxed) != 1) return false;
  errno = EIO;
  return true;
}

void log_path(const char* fmt, const str& path) {
  if (should_log(log_cat_general, 1))
    log_add_message_global(log_cat_general, 1, 0, str::format(fmt, fmt_str(path)), empty_str);
}

// The C string form of a path for the operating system.
str c_path(const str& path) { return path + byte_00; }

int open_path(const str& path, int flags, mode_t mode = 0) {
  str c = c_path(path);
  int fd;
  do {
    fd = open(c.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens read-only and fstats; false (descriptor closed) on either failure.
bool open_and_stat(const str& path, int& fd, struct stat& st) {
  if (path.empty()) return false;
  fd = open_path(path.forward_slashes(), O_RDONLY);
  if (fd < 0) return false;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  return true;
}

bool stat_path(const str& path, struct stat& st) {
  int fd;
  if (!open_and_stat(path, fd, st)) return false;
  close(fd);
  return true;
}

// Reads until `n` bytes came, the end of the file or an error; the count.
int32_t read_fully(int fd, char* to, int32_t n, int64_t offset) {
  int32_t got = 0;
  while (got < n) {
    ssize_t r = offset >= 0 ? pread(fd, to + got, n - got, offset + got) : read(fd, to + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<int32_t>(r);
  }
  return got;
}

// Reads blocks until the end: for special files whose size fstat reports as 0.
str read_unsized(int fd) {
  str out;
  char block[read_block];
  for (;;) {
    ssize_t r = read(fd, block, sizeof block);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    if (out.length() + r > largest_readable) return str();
    out.append_bytes(block, static_cast<int32_t>(r));
  }
  return out;
}

// Writes all bytes; false at the first write that takes nothing.
bool write_all(int fd, const char* p, int32_t n) {
  while (n > 0) {
    int32_t piece = n < write_piece ? n : write_piece;
    ssize_t w = write_fault_fires() ? -1 : write(fd, p, piece);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<int32_t>(w);
  }
  return true;
}

void sync_directory(const str& dir) {
  int fd = open_path(dir.empty() ? dot : dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Calls visit(directory, entry) for each entry of a directory but "." and
// "..", in the order the directory yields them; the directory is given
// without a trailing slash.
template <class Visit>
void for_each_directory_entry(const str& path, Visit visit) {
  str d = path.forward_slashes();
  if (d.length() > 1 && d.at(d.length() - 1) == '/') d = d.left(d.length() - 1);
  str cd = c_path(d);
  DIR* dir = opendir(cd.c_str());
  if (!dir) return;
  while (const dirent* e = readdir(dir)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    visit(d, e);
  }
  closedir(dir);
}

}  // namespace

void set_file_write_fault(int n) { write_fault_countdown.store(n, std::memory_order_relaxed); }

bool file_write_fault_pending() { return write_fault_countdown.load(std::memory_order_relaxed) > 0; }

str read_file(const str& path, bool quiet) {
  if (path.empty()) return str();
  str p = path.forward_slashes();
  int fd = open_path(p, O_RDONLY);
  if (fd < 0) return str();
  struct stat st;
  if (fstat(fd, &st) != 0) {
    if (!quiet) log_path("Could not fstat %s", p);
    close(fd);
    return str();
  }
  str out;
  if (st.st_size == 0) {
    out = read_unsized(fd);
  } else if (st.st_size > largest_readable) {
    if (!quiet) log_path("File %s is too large to read", p);
  } else {
    int32_t size = static_cast<int32_t>(st.st_size);
    out.writable(size);
    int32_t got = read_fully(fd, out.writable_data(), size, -1);
    if (got < size) out = got > 0 ? out.left(got) : str();
  }
  close(fd);
  return out;
}

bool read_file_range(const str& path, int offset, int length, int& total, int& mtime, str& out) {
  int fd;
  struct stat st;
  if (!open_and_stat(path, fd, st)) return false;
  if (st.st_size > largest_readable) {
    close(fd);
    return false;
  }
  mtime = static_cast<int>(st.st_mtime);
  if (st.st_size != 0) {
    total = static_cast<int>(st.st_size);
    int64_t n = static_cast<int64_t>(total) - offset;
    if (length < n) n = length;
    int64_t from = offset > 0 ? offset : 0;
    // A range that runs past the end (a negative offset from an HTTP range
    // request) could never be read whole: refuse it before allocating.
    if (n >= 1 && n <= total - from) {
      out.writable(static_cast<int32_t>(n));
      if (read_fully(fd, out.writable_data(), static_cast<int32_t>(n), from) < n) out.clear();
    }
  } else {
    str all = read_unsized(fd);
    total = all.length();
    int64_t n = static_cast<int64_t>(total) - offset;
    if (length < n) n = length;
    if (n >= 1) out = all.substr(offset, static_cast<int32_t>(n));
  }
  close(fd);
  return true;
}

void make_parent_directories(const str& path) {
  str p = path.forward_slashes();
  str d = p.at(0) == '/' ? slash : str();
  for (int32_t k = 0;; ++k) {
    str c = p.field_by_set(k, slash);
    if (c.empty()) break;
    if (!d.empty() && d != slash) {
      str cd = c_path(d);
      mkdir(cd.c_str(), 0777);  // an existing directory is the usual case
      d += slash;
    }
    d += c;
  }
}

bool write_file(const str& content, const str& path) {
  str p = path.forward_slashes();
  make_parent_directories(p);
  int32_t cut = p.find_last(slash) + 1;
  str dir = p.left(cut);
  str name = p.substr_from(cut);
  if (name.empty()) {
    log_path("Could not open %s for writing", p);
    return false;
  }
  // A hidden name in the same directory, so the rename stays on one file
  // system; mkostemp makes it with mode 0600.
  str temp_c = dir + dot + name.left(200) + str(".XXXXXX") + byte_00;
  char* temp = temp_c.writable_data();
  int fd = mkostemp(temp, O_CLOEXEC);
  if (fd < 0) {
    log_path("Could not open %s for writing", p);
    return false;
  }
  bool ok = write_all(fd, content.bytes(), content.length());
  if (ok) ok = !write_fault_fires() && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (ok) {
    str target = c_path(p);
    ok = !write_fault_fires() && rename(temp, target.c_str()) == 0;
  }
  if (!ok) {
    log_path("Could not write %s", p);
    unlink(temp);
    return false;
  }
  sync_directory(dir);
  return true;
}

bool append_file(const str& content, const str& path) {
  str p = path.forward_slashes();
  make_parent_directories(p);
  int fd = open_path(p, O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) {
    log_path("Could not open %s for writing", p);
    return false;
  }
  bool ok = write_all(fd, content.bytes(), content.length());
  if (close(fd) != 0) ok = false;
  if (!ok) log_path("Could not write %s", p);
  return ok;
}

void list_directory_files(std::vector<str>& names, const str& path) {
  for_each_directory_entry(path, [&](const str& d, const dirent* e) {
    if (e->d_type == DT_DIR) return;
    // The entry's type saves a stat per file; links and unknown types
    // still need one to tell a directory.
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      str full = c_path(d + slash + str(e->d_name));
      if (stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    }
    names.emplace_back(e->d_name);
  });
}

bool file_has_content(const str& path) {
  struct stat st;
  return stat_path(path, st) && st.st_size != 0;
}

int file_size(const str& path) {
  struct stat st;
  return stat_path(path, st) ? static_cast<int>(st.st_size) : 0;
}

int file_mtime(const str& path) {
  struct stat st;
  return stat_path(path, st) ? static_cast<int>(st.st_mtime) : 0;
}

bool is_directory(const str& path) {
  struct stat st;
  return stat_path(path, st) && S_ISDIR(st.st_mode);
}

void remove_file(const str& path, bool quiet) {
  str c = c_path(path);
  if (unlink(c.c_str()) != 0 && !quiet) log_path("Cannot remove file %s", path);
}

void rename_file(const str& from, const str& to) {
  str cf = c_path(from);
  str ct = c_path(to);
  if (!write_fault_fires() && rename(cf.c_str(), ct.c_str()) == 0) return;
  if (should_log(log_cat_general, 1))
    log_add_message_global(log_cat_general, 1, 0,
                           str::format("Cannot rename file %s to %s", fmt_str(from), fmt_str(to)),
                           empty_str);
}

void list_directory(std::vector<dir_entry>& entries, const str& path) {
  for_each_directory_entry(path, [&](const str& d, const dirent* e) {
    dir_entry entry{str(e->d_name), false, 0};
    str full = c_path(d + slash + entry.name);
    struct stat st;
    if (lstat(full.c_str(), &st) == 0) {
      // A link reports what it points to; stat resolves a relative target
      // from the listed directory, not from the working directory.
      struct stat target;
      if (S_ISLNK(st.st_mode) && stat(full.c_str(), &target) == 0) st = target;
      entry.is_dir = S_ISDIR(st.st_mode);
      entry.size = static_cast<int32_t>(st.st_size);
    }
    entries.push_back(entry);
  });
}
