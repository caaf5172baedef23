// Helpers of the start-up tests: a temporary working directory and a view
// of the system log's lines.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/str.h"

inline std::string to_std(const str& s) {
  return std::string(s.data(), static_cast<size_t>(s.length()));
}

// A fresh directory under /tmp, made the working directory for the life of
// the object; removed with its files afterwards.
class temp_cwd {
 public:
  temp_cwd() {
    char name[] = "/tmp/tellmar-start-XXXXXX";
    path = mkdtemp(name);
    char here[1024];
    previous = getcwd(here, sizeof here) ? here : "/";
    if (chdir(path.c_str()) != 0) ADD_FAILURE() << "chdir " << path;
  }
  ~temp_cwd() {
    if (chdir(previous.c_str()) != 0) ADD_FAILURE() << "chdir back";
    std::string command = "rm -rf '" + path + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << command;
  }
  std::string path;

 private:
  std::string previous;
};

// Logging on with every category at level 9 and an empty system log.
class log_capture {
 public:
  log_capture() {
    for (int c = 0; c < log_category_count; c++) set_log_level(c, str("9"));
    set_log_length(1000);
    log_to_console = false;
    clear_log();
    logging_enabled = true;
  }
  ~log_capture() {
    logging_enabled = false;
    clear_log();
    for (int c = 0; c < log_category_count; c++) set_log_level(c, str("5"));
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    log_mutex.lock("log_capture", 1);
    for (const log_entry& e : system_log.entries) out.push_back(to_std(e.text));
    log_mutex.unlock("log_capture", 2);
    return out;
  }
  bool has(const std::string& line) {
    for (const std::string& l : lines())
      if (l == line) return true;
    return false;
  }
  bool has_containing(const std::string& part) {
    for (const std::string& l : lines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};
