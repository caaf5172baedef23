// Removing the files of a directory tree, keeping its directories.

#include "foundation/directory_files.h"

#include <sys/stat.h>

#include <vector>

#include "foundation/file_util.h"

namespace {

// A real directory, not a link to one: a link is removed like a file, so the
// walk never leaves the tree it was given.
bool is_real_directory(const str& path) {
  str c = path + byte_00;
  struct stat st;
  return lstat(c.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void remove_directory_files(const str& path) {
  std::vector<dir_entry> entries;
  list_directory(entries, path);
  for (const dir_entry& e : entries) {
    str full = path + slash + e.name;
    if (e.is_dir && is_real_directory(full)) {
      if (e.name.at(0) != '.') remove_directory_files(full);
    } else {
      remove_file(full, true);
    }
  }
}
