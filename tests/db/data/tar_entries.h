// Hand-made tar pieces for the archive tests: headers as other tools write
// them (good checksum, any size field or type flag), file and directory
// entries, and helpers to join a writer's chunks and to run a command.
//
// Header-only, for the db tests alone; everything runs on the test's thread.
#pragma once

#include <stdio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/str.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

namespace tar_entries {

inline std::string joined(const std::vector<str>& chunks) {
  std::string out;
  for (const str& c : chunks) out += to_std(c);
  return out;
}

inline bool has_line(const log_capture& log, const std::string& text) {
  for (const std::string& t : log.texts())
    if (t == text) return true;
  return false;
}

// What the command prints on standard output.
inline std::string run_command(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

inline std::string header(const std::string& name, const std::string& size_field, char type) {
  std::string h(512, '\0');
  h.replace(0, name.size(), name);
  h.replace(100, 8, std::string("0000644") + '\0');
  h.replace(124, size_field.size(), size_field);
  h[156] = type;
  h.replace(148, 8, "        ");
  uint32_t sum = 0;
  for (unsigned char c : h) sum += c;
  char digits[8];
  snprintf(digits, sizeof digits, "%06o", sum);
  h.replace(148, 7, std::string(digits, 6) + '\0');
  return h;
}

inline std::string file_entry(const std::string& name, const std::string& content) {
  char size[12];
  snprintf(size, sizeof size, "%011o", static_cast<unsigned>(content.size()));
  std::string e = header(name, size, '0') + content;
  e.append((512 - content.size() % 512) % 512, '\0');
  return e;
}

inline std::string directory_entry(const std::string& name) { return header(name, "00000000000", '5'); }

inline const std::string end_blocks(1024, '\0');

}  // namespace tar_entries
