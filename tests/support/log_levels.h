// Sets the system log's level of some categories for one test and puts the
// old levels back afterwards; use with log_capture, which turns logging on.
//
// Header-only, for the tests alone.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "foundation/log.h"
#include "foundation/mutex.h"

class log_levels {
 public:
  log_levels(std::initializer_list<int> categories, int level) {
    mutex_guard g(log_mutex, "log_levels");
    for (int c : categories) {
      saved_.emplace_back(c, system_log.level[c]);
      system_log.level[c] = static_cast<uint32_t>(level);
    }
  }
  ~log_levels() {
    mutex_guard g(log_mutex, "~log_levels");
    for (const auto& [c, level] : saved_) system_log.level[c] = level;
  }
  log_levels(const log_levels&) = delete;
  log_levels& operator=(const log_levels&) = delete;

 private:
  std::vector<std::pair<int, uint32_t>> saved_;
};

// A kept line of that category and level with exactly that text.
template <typename Capture>
bool has_line(const Capture& capture, int category, int level, const std::string& text) {
  for (const log_entry& e : capture.entries())
    if (static_cast<int>(e.category) == category && static_cast<int>(e.level) == level &&
        std::string(e.text.data(), static_cast<size_t>(e.text.length())) == text)
      return true;
  return false;
}
