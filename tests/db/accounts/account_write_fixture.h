// Shared set-up of the domain and account tests: the global tables they
// touch emptied and kept in memory only, restored afterwards, plus small
// helpers to read what was written.
//
// Header-only, for the db tests alone; everything runs on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "db/schema/catalogue.h"
#include "db/schema/tables.h"
#include "db/table.h"
#include "foundation/str.h"
#include "pbx/user_macs.h"
#include "system/failover_standin.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_util.h"

namespace account_write_test {

// The names of a request, as the caller gives them.
inline std::vector<str> list(std::initializer_list<const char*> names) {
  std::vector<str> out;
  for (const char* name : names) out.push_back(name);
  return out;
}

inline std::vector<table*> touched_tables() {
  return {&domains, &domain_alias, &users, &user_alias, &macs, &trunks};
}

class account_tables : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const schema_table& t : schema_catalogue)
      for (table* touched : touched_tables())
        if (t.memory == touched) schema_declare_table(t);
    for (table* t : touched_tables()) {
      saved_persist.push_back(t->persist);
      saved_hook.push_back(t->on_change);
      saved_name.push_back(t->name);
      t->set_persist(false);
      t->set_on_change(nullptr);
    }
    empty_tables();
  }
  void TearDown() override {
    for (table* t : touched_tables()) t->set_persist(false);
    empty_tables();
    auto tables = touched_tables();
    for (size_t i = 0; i < tables.size(); ++i) {
      tables[i]->set_persist(saved_persist[i]);
      tables[i]->set_on_change(saved_hook[i]);
      tables[i]->name = saved_name[i];
    }
  }

  // The user-to-MAC index lives beside the tables, so it is emptied first.
  static void empty_tables() {
    for (int32_t row = macs.first(); row; row = macs.next(row))
      set_user_macs(row, macs.get(row, "user"), str());
    for (table* t : touched_tables()) {
      t->clear();
      t->next_id = 1;
    }
  }

  // Every cell of every row, to show that a refused request wrote nothing.
  static std::vector<std::vector<str>> snapshot() {
    std::vector<std::vector<str>> out;
    for (table* t : touched_tables()) {
      std::vector<str> rows;
      for (int32_t id = t->first(); id; id = t->next(id))
        for (const str& column : t->column_names())
          rows.push_back(str::str_int(id) + ":" + column + "=" + t->get(id, column));
      rows.push_back(str::str_int(t->next_id));
      out.push_back(rows);
    }
    return out;
  }

  // Rows of the table are written as files into a scratch directory from
  // now on, so that row saves (and the change hook behind them) happen.
  void store_on_disk(table& t, const char* name) {
    if (dir.path().empty()) {
      ASSERT_TRUE(dir.create("account_write_"));
    }
    set_failover_state(false, true);
    t.name = from_std(dir.file(name));
    t.set_persist(true);
  }

  temp_dir dir;
  std::vector<bool> saved_persist;
  std::vector<str> saved_name;
  std::vector<table_change_callback> saved_hook;
};

}  // namespace account_write_test
