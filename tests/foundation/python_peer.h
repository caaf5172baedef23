// Runs python3 as a reference implementation for the encoders and escapes.
// Each input goes to python as one line of hex; the program prints one line
// of hex per input. Tests skip when python3 is not there.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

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

// Whether python3 is an executable on PATH (cheaper than starting it).
inline bool available() {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/python3";
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// `body` is python code run once per input with `data` bound to the input
// bytes; it assigns the result (bytes) to `out`.
inline bool run(const std::string& body, const std::vector<std::string>& inputs,
                std::vector<std::string>& outputs) {
  char dir[] = "/tmp/python_peer_XXXXXX";
  if (!mkdtemp(dir)) return false;
  std::string script_path = std::string(dir) + "/peer.py";
  std::string input_path = std::string(dir) + "/inputs.txt";
  FILE* script = fopen(script_path.c_str(), "w");
  FILE* input = fopen(input_path.c_str(), "w");
  if (!script || !input) return false;
  std::string program =
      "import sys, base64, json, urllib.parse, re, binascii\n"
      "for line in open(sys.argv[1]):\n"
      "    data = bytes.fromhex(line.strip())\n";
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    program += "    " + body.substr(start, end - start) + "\n";
    start = end + 1;
  }
  program += "    print(out.hex())\n";
  fputs(program.c_str(), script);
  for (const std::string& in : inputs) fprintf(input, "%s\n", to_hex(in).c_str());
  fclose(script);
  fclose(input);
  std::string command = "python3 " + script_path + " " + input_path;
  FILE* pipe = popen(command.c_str(), "r");
  outputs.clear();
  if (pipe) {
    std::string line;
    int c;
    while ((c = fgetc(pipe)) != EOF) {
      if (c == '\n') {
        outputs.push_back(from_hex(line));
        line.clear();
      } else {
        line.push_back(static_cast<char>(c));
      }
    }
    pclose(pipe);
  }
  unlink(script_path.c_str());
  unlink(input_path.c_str());
  rmdir(dir);
  return outputs.size() == inputs.size();
}

}  // namespace python_peer
