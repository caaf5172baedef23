// File and directory helpers: every file access of the system goes through
// these functions, which read and write whole files as str, append, read a
// byte range, test and list paths, and remove and rename files.
//
// Paths may be written with backslashes (all helpers but remove_file and
// rename_file turn them into "/"). Writers create missing directories on the
// way to the file. Failures are a false, 0 or empty result plus, where a
// caller must hear of it, one log line in category GENERAL.
//
// The helpers keep no state and take no lock; any thread may call them. Two
// writers of the same path each replace the whole file: the last rename wins.
// The one piece of state is the write-fault counter that tests set.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

struct dir_entry {
  str name;      // the entry's name, without directory
  bool is_dir;   // a directory, or a symbolic link to one
  int32_t size;  // bytes (low 32 bits); 0 when it could not be examined
};

// The whole file, or the empty text when the path is empty or the file cannot
// be opened or examined. Files of 2 GiB or more read as empty.
str read_file(const str& path, bool quiet = false);

// Up to `length` bytes from `offset` into `out` (empty on entry), the file size
// into `total` and the modification time (seconds since 1970) into `mtime`.
// True when the file was opened and examined, also when `out` stays empty.
bool read_file_range(const str& path, int offset, int length, int& total, int& mtime, str& out);

// Replaces the file with `content` as a whole: the new text goes to a
// temporary file in the same directory, is synced, and is renamed over the
// old one, so a failure leaves the old content in place and returns false
// (with a log line). New files are readable by the owner only (0600).
bool write_file(const str& content, const str& path);

// Appends `content`, creating the file (0600) when missing. False and a log
// line when not all of it was written; the file keeps what was.
bool append_file(const str& content, const str& path);

// Creates every directory above the last path component.
void make_parent_directories(const str& path);

bool file_has_content(const str& path);  // exists, can be opened, size not 0
int file_size(const str& path);          // low 32 bits; 0 when it cannot be examined
int file_mtime(const str& path);         // seconds since 1970; 0 likewise
bool is_directory(const str& path);

// Both use their paths as given (no backslash conversion).
void remove_file(const str& path, bool quiet = false);
void rename_file(const str& from, const str& to);

// Appends one entry per name of the directory except "." and "..".
void list_directory(std::vector<dir_entry>& entries, const str& path);
// Appends the name of every entry that is not a directory (symbolic links
// followed). Takes the type from the directory listing where the file
// system gives it, so a directory of many files costs no call per entry.
void list_directory_files(std::vector<str>& names, const str& path);

// Test hook: the n-th write step (a write, fsync or rename) of this layer from
// now fails as a full or broken disk would; 0 switches the fault off.
void set_file_write_fault(int n);
// True while the fault set above has not fired yet.
bool file_write_fault_pending();
