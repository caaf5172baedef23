// log_capture: turns the system log on for one test and reads the lines it
// kept, so a test can check what the code under test logged.
//
// Make it a fixture member or a local before the code under test runs: it
// sets category GENERAL to the given level, the log length to the given
// number of lines (negative: no limit), empties the log and turns logging on.
// The destructor puts those settings back and empties the log again. Reads
// take log_mutex, so other threads may still be logging.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/str.h"

class log_capture {
 public:
  explicit log_capture(int level = 9, int32_t length = 10000) {
    mutex_guard g(log_mutex, "log_capture");
    saved_enabled_ = logging_enabled;
    saved_level_ = system_log.level[log_cat_general];
    saved_length_ = system_log.max_entries;
    saved_stopped_ = system_log.stopped;
    system_log.level[log_cat_general] = static_cast<uint32_t>(level);
    system_log.max_entries = length;
    system_log.stopped = false;
    reset();
    logging_enabled = true;
  }
  ~log_capture() {
    mutex_guard g(log_mutex, "~log_capture");
    logging_enabled = saved_enabled_;
    system_log.level[log_cat_general] = saved_level_;
    system_log.max_entries = saved_length_;
    system_log.stopped = saved_stopped_;
    reset();
  }
  log_capture(const log_capture&) = delete;
  log_capture& operator=(const log_capture&) = delete;

  // Drops the kept lines and what the log remembers to count repeats.
  void reset() {
    mutex_guard g(log_mutex, "log_capture::reset");
    system_log.entries.clear();
    system_log.last_text.clear();
    system_log.last_extra.clear();
    system_log.repeats = 0;
  }

  std::vector<log_entry> entries() const {
    mutex_guard g(log_mutex, "log_capture::entries");
    return std::vector<log_entry>(system_log.entries.begin(), system_log.entries.end());
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const log_entry& e : entries()) out.push_back(text_of(e.text));
    return out;
  }
  size_t count() const {
    mutex_guard g(log_mutex, "log_capture::count");
    return system_log.entries.size();
  }
  // A line of any category and level.
  bool has(const std::string& text) const {
    for (const log_entry& e : entries())
      if (text_of(e.text) == text) return true;
    return false;
  }
  // A GENERAL line at exactly this level.
  bool has(const std::string& text, int level) const {
    for (const log_entry& e : entries())
      if (is_general_at(e, level) && text_of(e.text) == text) return true;
    return false;
  }
  bool has_prefix(const std::string& prefix, int level) const {
    for (const log_entry& e : entries())
      if (is_general_at(e, level) && text_of(e.text).rfind(prefix, 0) == 0) return true;
    return false;
  }
  // The latest line, also when the log counted it as a repeat instead of
  // keeping it, and how many repeats it counted.
  std::string last_text() const {
    mutex_guard g(log_mutex, "log_capture::last_text");
    return text_of(system_log.last_text);
  }
  int32_t repeats() const {
    mutex_guard g(log_mutex, "log_capture::repeats");
    return system_log.repeats;
  }

 private:
  static std::string text_of(const str& s) {
    return std::string(s.data(), static_cast<size_t>(s.length()));
  }
  static bool is_general_at(const log_entry& e, int level) {
    return e.category == log_cat_general && static_cast<int>(e.level) == level;
  }

  bool saved_enabled_ = false;
  uint32_t saved_level_ = 0;
  int32_t saved_length_ = 0;
  bool saved_stopped_ = false;
};
