// Set-up shared by the tests of the control-side message handlers: the
// tables they read and write kept in memory, without change hooks, emptied
// before and after each test.
//
// Header-only, for the pbx tests alone; everything runs on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "db/schema/tables.h"
#include "foundation/run_mutexes.h"
#include "foundation/str.h"

class control_tables : public ::testing::Test {
 protected:
  static std::vector<table*> used() {
    return {&domains, &domain_alias, &user_alias, &trunks, &certificates, &registrations, &regidx};
  }
  void SetUp() override {
    ctrl_run_mutex.lock("control_tables", 1);
    for (table* t : used()) {
      saved_persist.push_back(t->persist);
      saved_hook.push_back(t->on_change);
      t->set_persist(false);
      t->set_on_change(nullptr);
      t->clear();
    }
  }
  void TearDown() override {
    auto tables = used();
    for (size_t i = 0; i < tables.size(); ++i) {
      tables[i]->clear();
      tables[i]->set_persist(saved_persist[i]);
      tables[i]->set_on_change(saved_hook[i]);
    }
    ctrl_run_mutex.unlock("control_tables", 1);
  }

  // A row with these cells; returns its id.
  static int32_t add_row(table& t, std::initializer_list<std::pair<const char*, const char*>> cells) {
    int32_t id = t.create_row(false);
    for (const auto& [column, value] : cells) t.set(id, str(column), str(value), false, false);
    return id;
  }
  static std::string cell(const table& t, int32_t id, const char* column) {
    str v = t.get(id, str(column));
    return std::string(v.data(), static_cast<size_t>(v.length()));
  }

  std::vector<bool> saved_persist;
  std::vector<table_change_callback> saved_hook;
};
