// Turns more log categories than GENERAL on for one test scope (used beside
// log_capture, which owns GENERAL and the log's on switch).
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "foundation/log.h"
#include "foundation/mutex.h"

class category_levels {
 public:
  category_levels(std::initializer_list<int> categories, int level) {
    mutex_guard g(log_mutex, "category_levels");
    for (int c : categories) {
      saved_.emplace_back(c, system_log.level[c]);
      system_log.level[c] = static_cast<uint32_t>(level);
    }
  }
  ~category_levels() {
    mutex_guard g(log_mutex, "~category_levels");
    for (const auto& [c, level] : saved_) system_log.level[c] = level;
  }
  category_levels(const category_levels&) = delete;
  category_levels& operator=(const category_levels&) = delete;

 private:
  std::vector<std::pair<int, uint32_t>> saved_;
};
