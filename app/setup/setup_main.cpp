// Entry point of tellmar-setup: one action on a working directory of the
// server (see setup_tool.h), its messages on the standard streams.
#include <cstdio>
#include <string>
#include <vector>

#include "app/setup/setup_tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  std::string out;
  std::string err;
  const int status = run_setup(words, out, err);
  fputs(out.c_str(), stdout);
  fputs(err.c_str(), stderr);
  return fflush(stdout) == 0 ? status : setup_refused;
}
