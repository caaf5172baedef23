// Shared set-up of the database load and rebuild tests: every table
// registered in a fresh working directory with a settings file of known key,
// and the process-wide state the load changes (log settings, console copy,
// the start flags, the stand-in indexes) put back afterwards.
//
// Header-only, for the db tests alone; everything runs on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/hooks.h"
#include "db/data/database_load.h"
#include "db/record_hooks.h"
#include "db/schema/catalogue.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "db/settings/settings_load.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/program_info.h"
#include "pbx/cobj_timeouts.h"
#include "pbx/presence_standin.h"
#include "pbx/rates_standin.h"
#include "server/access_list.h"
#include "system/failover_standin.h"
#include "tests/support/standin_records.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_util.h"

namespace load_test {

// 16 bytes of cell key material, base64.
constexpr const char* settings_random = "AAECAwQFBgcICQoLDA0ODw==";

class load_dir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cell key and the storage of the call objects come from the
    // settings the tests load.
    install_hooks();
    set_failover_state(false, true);
    ASSERT_TRUE(dir.create("db_load_"));
    ASSERT_TRUE(dir.enter());
    for (const schema_table& t : schema_catalogue)
      if (t.memory) persisted.push_back(t.memory->persist);
    // Other fixtures of this program switch storage off on these shared
    // objects; the tests here read back what the tables wrote.
    for (table* t : {&extensions, &users, &registrations, &trunks, &colines, &billcfg, &accesslist})
      t->set_persist(true);
    {
      mutex_guard g(log_mutex, "load_dir");
      for (int c = 0; c < log_category_count; ++c) levels[c] = system_log.level[c];
      length = system_log.max_entries;
    }
    saved_daemon = daemon_mode;
    write_settings("");
  }
  void TearDown() override {
    size_t k = 0;
    for (const schema_table& t : schema_catalogue) {
      if (t.memory) {
        t.memory->clear();
        t.memory->name = str();
        t.memory->set_persist(persisted[k++]);
      } else {
        t.disk->clear();
        t.disk->name = str();
      }
    }
    clear_cobj_timeouts();
    set_log_file(str());
    set_log_to_console(false);
    set_log_duration(str(), false);
    set_syslog_server(str());
    {
      mutex_guard g(log_mutex, "load_dir");
      for (int c = 0; c < log_category_count; ++c) system_log.level[c] = levels[c];
      system_log.max_entries = length;
      system_log.stopped = false;
    }
    daemon_mode = saved_daemon;
    ignore_corrupt = false;
    replication_enabled = false;
    rate_texts.clear();
    access_lists_clear();
    pickup_group_updates.clear();
    settings_file = str("pbx.xml");
    dir.remove();
  }

  // "pbx.xml" with the fixed key and the given further elements.
  void write_settings(const std::string& elements) {
    ASSERT_TRUE(write_file_text(dir.file("pbx.xml"), std::string("<pbx-config><random>") +
                                                          settings_random + "</random>" + elements +
                                                          "</pbx-config>"));
  }

  // A row with the given cells, saved.
  static int32_t row(table& t, const std::vector<std::pair<const char*, std::string>>& cells) {
    const int32_t id = t.create_row(false);
    for (const auto& [column, value] : cells) t.set(id, str(column), from_std(value), false, false);
    EXPECT_TRUE(t.save_row(id, false));
    return id;
  }
  static std::string cell(const table& t, int32_t id, const char* column) {
    return to_std(t.get(id, str(column)));
  }

  temp_dir dir;
  std::vector<bool> persisted;
  uint32_t levels[log_category_count] = {};
  int32_t length = 0;
  bool saved_daemon = true;
};

}  // namespace load_test
