// Runs reference programs (python3, openssl) for the cryptography tests: a
// fresh temporary directory per test, files written into it, a command whose
// standard output is collected. Tests skip when the program is not on PATH.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/python_peer.h"
#include "tests/support/temp_dir.h"

namespace peer_process {

inline bool on_path(const char* program) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// A directory from mkdtemp, removed with its files at the end of the scope.
class temp_dir {
 public:
  temp_dir() { dir_.create("crypto_peer_"); }
  bool ok() const { return !dir_.path().empty(); }
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  ::temp_dir dir_;
};

inline bool write_file(const std::string& path, const std::string& bytes) {
  return write_file_text(path, bytes);
}

inline std::string read_file(const std::string& path) { return file_text(path); }

// Runs a shell command; returns its standard output and sets status to the
// exit status (-1 when it could not be started).
inline std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int rc = pclose(pipe);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

using python_peer::from_hex;
using python_peer::to_hex;

}  // namespace peer_process
