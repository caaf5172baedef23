// Captures the system log for the certificate and key tests: every category
// at level 5 (or the level given), logging on, the log emptied before and
// after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/log.h"

class TlsLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int c = 0; c < log_category_count; c++) set_log_level(c, str("5"));
    set_log_length(100);
    log_to_console = false;
    reset_log();
    logging_enabled = true;
  }
  // Empties the log and forgets its last line, which a repeat of it would
  // otherwise only count.
  static void reset_log() {
    clear_log();
    system_log.last_text.clear();
    system_log.repeats = 0;
    system_log.end_time = 0;
    system_log.stopped = false;
  }
  void TearDown() override {
    logging_enabled = false;
    clear_log();
  }
  static std::vector<std::string> log_texts() {
    std::vector<std::string> out;
    for (const log_entry& e : system_log.entries)
      out.push_back(std::string(e.text.data(), static_cast<size_t>(e.text.length())));
    return out;
  }
};
