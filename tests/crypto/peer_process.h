// Runs reference programs (python3, openssl) for the cryptography tests: a
// command whose standard output is collected. Temporary directories and
// files come from tests/support/temp_dir.h. Tests skip when the program is
// not on PATH.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/python_peer.h"
#include "tests/support/temp_dir.h"

namespace peer_process {

using python_peer::on_path;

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
