// Shared set-up of the account removal, reset and registration tests: every
// table these operations touch kept in memory (on-disk tables in a fresh
// temporary directory), emptied before and after each test, the records of
// the stand-ins cleared, and builders for domains, accounts and their rows.
//
// Header-only, for the db tests alone; everything runs on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "db/schema/tables.h"
#include "foundation/str.h"
#include "mail/email_index_standin.h"
#include "pbx/call_hangup.h"
#include "pbx/cdr_lastcall_standin.h"
#include "pbx/mailbox_standin.h"
#include "pbx/presence_standin.h"
#include "pbx/registration_events_standin.h"
#include "pbx/user_macs.h"
#include "provisioning/provisioning_history_standin.h"
#include "system/registration_statistics_standin.h"
#include "tests/support/deletion_records.h"
#include "tests/support/standin_records.h"
#include "tests/support/temp_dir.h"
#include "web/user_caches_standin.h"

namespace account_removal_test {

inline std::vector<table*> memory_tables() {
  return {&domains,       &domain_alias, &users,          &user_alias,   &groups,
          &group_members, &group_access, &group_permissions, &admins,    &extensions,
          &apptokens,     &attendants,   &callingcards,   &hunts,        &hoots,
          &srvflags,      &ivrnodes,     &alerts,         &acds,         &conferences,
          &orbits,        &schedules,    &registrations,  &regidx,       &fcmregs,
          &dial_plan,     &dial_plan_entry, &legs,        &trunks,       &colines,
          &macs,          &btmpl,        &syncedcontacts, &adrbook,      &messages,
          &mohs,          &audiofiles,   &webpages,       &locations,    &images};
}

struct named_disk_table {
  const char* name;
  disk_table* t;
};

inline std::vector<named_disk_table> disk_tables() {
  return {{"extlog", &extlog}, {"login", &login}, {"weblogin", &weblogin}, {"chat", &chat},
          {"chist", &chist},   {"billcdr", &billcdr}, {"cdrt", &cdrt},   {"cdr", &cdr},
          {"cdre", &cdre},     {"cdri", &cdri},   {"recs", &recs}};
}

class account_tables : public ::testing::Test {
 protected:
  void SetUp() override {
    for (table* t : memory_tables()) {
      saved_persist.push_back(t->persist);
      saved_hook.push_back(t->on_change);
      t->set_persist(false);
      t->set_on_change(nullptr);
    }
    empty_memory_tables();
    ASSERT_TRUE(dir.create("account_tables"));
    ASSERT_TRUE(dir.enter());
    for (const named_disk_table& d : disk_tables()) {
      saved_names.push_back(d.t->name);
      d.t->clear();
      d.t->read(d.name);
    }
    clear_records();
  }

  void TearDown() override {
    empty_memory_tables();
    auto tables = memory_tables();
    for (size_t i = 0; i < tables.size(); ++i) {
      tables[i]->set_persist(saved_persist[i]);
      tables[i]->set_on_change(saved_hook[i]);
    }
    auto disks = disk_tables();
    for (size_t i = 0; i < disks.size(); ++i) {
      disks[i].t->clear();
      disks[i].t->name = saved_names[i];
    }
    dir.remove();
    clear_records();
  }

  static void empty_memory_tables() {
    for (int32_t row = macs.first(); row; row = macs.next(row))
      set_user_macs(row, macs.get(row, "user"), str());
    for (table* t : memory_tables()) {
      t->clear();
      t->next_id = 1;
    }
  }

  static void clear_records() {
    deletion_recorder::clear();
    cobj_delete_timers.clear();
    mwi_updates.clear();
    registration_history.clear();
    sent_registration_events.clear();
    lastcall_touches.clear();
    feature_code_states.clear();
    dialog_states.clear();
    user_buttons.clear();
    pickup_group_updates.clear();
    adrbook_cache_drops.clear();
    adrbook_domain_cache_drops.clear();
    unregistered_email_addresses.clear();
    provisioning_history.clear();
    system_rsub = slotted_counter();
    domain_rsub.clear();
    account_rsub.clear();
    system_registration_counts = registration_counts();
    domain_registration_counts.clear();
    account_registration_counts.clear();
  }

  // A domain with its names; the first is the primary one.
  static int32_t add_domain(std::initializer_list<const char*> names) {
    int32_t id = domains.create_row(false);
    bool first = true;
    for (const char* name : names) {
      if (first) domains.set(id, "name", name, false, false);
      first = false;
      int32_t alias = domain_alias.create_row(false);
      domain_alias.set(alias, "domain", str::str_int(id), false, false);
      domain_alias.set(alias, "name", name, false, false);
    }
    return id;
  }

  // An account of the type with its names (the first primary) and a row in
  // the type's table whose id differs from the account id.
  static int32_t add_account(int32_t domain, const char* type,
                             std::initializer_list<const char*> names) {
    int32_t id = users.create_row(false);
    users.set(id, "domain", str::str_int(domain), false, false);
    users.set(id, "type", type, false, false);
    int32_t settings_row = id + 100;
    users.set(id, "id", str::str_int(settings_row), false, false);
    if (is_table_name(type)) find_table(type).make_row(settings_row);
    bool first = true;
    for (const char* name : names) {
      int32_t alias = add_alias(id, domain, name);
      if (first) users.set(id, "alias", str::str_int(alias), false, false);
      first = false;
    }
    return id;
  }
  static int32_t add_alias(int32_t account, int32_t domain, const char* name) {
    int32_t alias = user_alias.create_row(false);
    user_alias.set(alias, "user", str::str_int(account), false, false);
    user_alias.set(alias, "domain", str::str_int(domain), false, false);
    user_alias.set(alias, "name", name, false, false);
    return alias;
  }
  static int32_t settings_row(int32_t account) { return users.get(account, "id").to_int(); }

  // A row of the table with the cells given as column, value pairs.
  static int32_t add_row(table& t, std::initializer_list<std::pair<const char*, str>> cells) {
    int32_t id = t.create_row(false);
    for (const auto& [column, value] : cells) t.set(id, column, value, false, false);
    return id;
  }
  static int32_t add_disk_row(disk_table& t,
                              std::initializer_list<std::pair<const char*, str>> cells) {
    int32_t id = t.create_row(false);
    for (const auto& [column, value] : cells) t.set(id, column, value, false);
    t.save_row(id);
    return id;
  }

  static std::vector<str> deleted_files() {
    std::vector<str> out;
    for (const auto& d : deletion_recorder::files()) out.push_back(d.file);
    return out;
  }

  deletion_recorder deletions;
  temp_dir dir;
  std::vector<bool> saved_persist;
  std::vector<table_change_callback> saved_hook;
  std::vector<str> saved_names;
};

}  // namespace account_removal_test
