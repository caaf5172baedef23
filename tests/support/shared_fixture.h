// Test files that are slow to make (keys and certificates from openssl) and
// are only read by the tests: made once per test run and shared by every
// test process of it, since CTest runs each test in a process of its own.
//
// When the environment names a fixture directory (TELLMAR_FIXTURE_DIR, which
// CTest sets: a directory its set-up test makes empty at the start of the
// run and its clean-up test removes at the end), a fixture is made there
// once, under a lock file of its own, into a scratch directory that is
// renamed into place only when complete: a process sees the whole fixture or
// none, also after a maker died half-way. Without that variable (a test
// program run by hand) each process makes its own copy in /tmp, removed when
// the process ends.
//
// Header-only and for tests alone; called from the test's own thread. The
// directory handed out must not be written to: other processes read it at
// the same time.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tests/support/temp_dir.h"

namespace shared_fixture_detail {

inline bool is_dir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

inline void remove_tree(const std::string& path) {
  auto remove_one = [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); };
  nftw(path.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
}

// Made in root under the fixture's lock; the path, or "" when make failed.
inline std::string make_shared(const std::string& root, const std::string& name,
                               const std::function<bool(const std::string&)>& make) {
  const std::string final_path = root + "/" + name;
  const int lock = open((final_path + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) {
    fprintf(stderr, "cannot lock the fixture %s\n", final_path.c_str());
    if (lock >= 0) close(lock);
    return std::string();
  }
  if (!is_dir(final_path)) {
    std::string scratch = final_path + ".partXXXXXX";
    if (mkdtemp(scratch.data()) != nullptr) {
      if (!make(scratch) || rename(scratch.c_str(), final_path.c_str()) != 0) remove_tree(scratch);
    }
  }
  close(lock);  // also releases the lock
  return is_dir(final_path) ? final_path : std::string();
}

}  // namespace shared_fixture_detail

// The directory holding the fixture `name` (a plain file name), filled by
// `make` (which gets the empty directory and says whether it succeeded) the
// first time any process of the run asks for it; "" when it could not be
// made. The directory stays until the run ends (or this process does).
inline std::string shared_fixture(const std::string& name,
                                  const std::function<bool(const std::string&)>& make) {
  const char* root = getenv("TELLMAR_FIXTURE_DIR");
  if (root != nullptr && root[0] != '\0' && shared_fixture_detail::is_dir(root))
    return shared_fixture_detail::make_shared(root, name, make);
  // Removed with everything in it when the process exits.
  static std::map<std::string, std::unique_ptr<temp_dir>> own;
  std::unique_ptr<temp_dir>& dir = own[name];
  dir = std::make_unique<temp_dir>();
  if (!dir->create((name + "_").c_str()) || !make(dir->path())) return std::string();
  return dir->path();
}
