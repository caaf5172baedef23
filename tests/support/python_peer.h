// Runs python3 as a reference peer: its standard library (base64, json,
// urllib, ipaddress, re...) tells what our code must produce. Tests skip
// when available() says python3 is not there.
//
// Two forms: script_output runs a whole script with a given standard input;
// run feeds each input to a body of python as one line of hex and reads one
// line of hex back per input. Both work in a temporary directory of their
// own and are called from the test's thread.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace python_peer {

inline std::string to_hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

inline std::string from_hex(const std::string& text) {
  auto value = [](char c) { return c <= '9' ? c - '0' : (c | 32) - 'a' + 10; };
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<char>(value(text[i]) * 16 + value(text[i + 1])));
  return out;
}

// Whether a program is an executable on PATH (cheaper than starting it).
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

inline bool available() { return on_path("python3"); }

// What the script prints when run with `input` as its standard input and
// `args` (shell words, quoted by the caller) as its arguments; the working
// directory stays the caller's. exit_status, when given, receives python's
// exit code (-1 when it did not run or did not exit).
inline std::string script_output(const std::string& script, const std::string& input,
                                 const std::string& args = "", int* exit_status = nullptr) {
  if (exit_status) *exit_status = -1;
  temp_dir dir("python_peer_");
  if (dir.path().empty()) return "";
  std::string command = "PYTHONIOENCODING=utf-8 python3 " + dir.write("peer.py", script) + " " +
                        args + " < " + dir.write("input", input);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  int status = pclose(pipe);
  if (exit_status && status != -1 && WIFEXITED(status)) *exit_status = WEXITSTATUS(status);
  return out;
}

// `body` is python code run once per input with `data` bound to the input
// bytes; it assigns the result (bytes) to `out`. False unless python gave
// one output per input.
inline bool run(const std::string& body, const std::vector<std::string>& inputs,
                std::vector<std::string>& outputs) {
  std::string program =
      "import sys, base64, json, urllib.parse, re, binascii\n"
      "for line in sys.stdin:\n"
      "    data = bytes.fromhex(line.strip())\n";
  for (const std::string& line : lines_of(body)) program += "    " + line + "\n";
  program += "    print(out.hex())\n";
  std::string input;
  for (const std::string& in : inputs) input += to_hex(in) + "\n";
  outputs.clear();
  for (const std::string& line : lines_of(script_output(program, input)))
    outputs.push_back(from_hex(line));
  return outputs.size() == inputs.size();
}

}  // namespace python_peer
