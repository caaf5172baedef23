// Tar archives held in memory: the writer that builds the domain backup, the
// configuration backup and the provisioning downloads as a list of chunks,
// and the reader that turns an uploaded archive into a map from entry name
// to content.
//
// The archives are plain 512-byte-block tar: a header per entry (name, mode,
// uid, gid, size, mtime, checksum, type flag; no ustar magic), file content
// padded to the block size, and two zero blocks at the end. GNU tar and
// python's tarfile read them.
//
// A tar_writer belongs to the one caller that creates it; its content chunks
// share the callers' str buffers, so a caller must not change a str it has
// added until the finished archive is sent. The reader keeps no state; its
// results share the archive's buffer. Everything runs on the control side in
// the caller's thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/str.h"

// Content type under which archives are sent to clients.
extern const str tar_content_type;  // "application/x-tar"

constexpr int32_t tar_block_size = 512;
constexpr int32_t tar_name_max = 98;  // longest entry name the reader accepts

class tar_writer {
 public:
  tar_writer();  // empty archive, no limit, mtime now

  // A limit of 0 or below means none.
  void set_max_size(int32_t limit) { max_size = limit; }

  // Both return false (with a log line) when the entry was left out: it
  // would pass the limit, or its name is one the reader cannot read back.
  bool add_directory(const str& path);  // entry named path + "/"
  bool add_file(const str& name, const str& content);

  // Adds the file of the working directory under its own path; an empty or
  // unreadable file adds nothing.
  void add_disk_file(const str& path);
  // The directory entry of path, then everything below it, recursively.
  void add_tree(const str& path);

  // Appends the end blocks and hands the chunks out (sharing, not copying).
  // False, with out left empty, when the end blocks would pass the limit.
  bool finish(std::vector<str>& out);

  std::vector<str> chunks;
  int32_t size = 0;       // bytes in all chunks
  int32_t mtime = 0;      // seconds since 1970, written into every header
  int32_t max_size = 0;   // 0 or below: no limit
  int32_t left_out = 0;   // entries refused because of the limit
  int32_t bad_names = 0;  // entries refused because the reader could not read the name
  str first_bad_name;     // the first of them
};

// The name in the header at the start of block, or the empty text when the
// name is not 1 to 98 printable ASCII bytes without blanks ending in a NUL.
str tar_entry_name(const str& block);

// The value of an octal field (blanks count as digit 0), or -1 for any other
// byte or a value that does not fit 31 bits.
int32_t tar_octal_value(const str& field);

// Whether a header's checksum matches (sum of its bytes as unsigned or as
// signed values, the checksum field counted as eight blanks).
bool tar_checksum_ok(const str& header);

// Whether an entry name is safe to use as a path below the working
// directory: not absolute, no "." or ".." component ("/" and "\" both separate).
bool tar_safe_path(const str& name);

// Adds every file entry of the archive to files (a later entry of the same
// name wins). The archive must consist of file entries and zero blocks only,
// with safe names, good checksums and complete content; otherwise the reason
// is logged, files stays as it was, and the result is false.
bool read_tar_files(const str& archive, std::map<str, str>& files);
