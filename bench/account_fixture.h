// The database of a real installation for the load benchmarks: domains of
// extensions, each account with its alias (typed and with its display
// text) and its settings row (with an encrypted mailbox PIN), all as the
// consistency check leaves them, and a registration for every other account;
// written once as row files, and once more as one SQLite file holding the
// same rows, which the reference reads back into memory.
//
// Header-only, for the benchmark programs; single-threaded.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/table_files.h"
#include "db/data/database_load.h"
#include "db/data/permission_migration.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/time_text.h"

namespace bench_accounts {

using bench_tables::text_of;

struct shape {
  int domains;
  int accounts_per_domain;

  int64_t accounts() const { return static_cast<int64_t>(domains) * accounts_per_domain; }
  int64_t registrations() const { return accounts() / 2; }  // every even account id
};

// The PIN of account id: six digits that pass any PIN policy.
inline std::string pin_of(int id) {
  static const char* const patterns[] = {"318", "729", "460", "951"};
  return std::string(patterns[id % 4]) + std::to_string(100 + id % 900).substr(0, 3);
}

// "d<n>.example.com", built by appending (GCC 12 warns wrongly about the
// sum of a literal and a temporary string).
inline std::string domain_name_of(int d) {
  std::string name("d");
  name += std::to_string(d);
  name += ".example.com";
  return name;
}

// Expiry of the registrations: far ahead, so that every load keeps them.
inline std::string far_expiry() { return "4102444800.000"; }

// Writes the row files into dir, once: a "ready" file marks a finished set
// that later runs reuse. Leaves dir the working directory.
inline void write_accounts(const std::string& dir, const shape& s) {
  bench_tables::enter(dir);
  struct stat st;
  if (stat("ready", &st) == 0) return;
  load_database();  // a first start: the settings file and empty tables
  // Filled in memory only (a stored table saves its next id with every new
  // row), then written out at once.
  const std::vector<table*> filled = {&domains, &domain_alias, &users, &user_alias, &extensions,
                                      &registrations};
  for (table* t : filled) t->set_persist(false);
  const str extensions_word("extensions");
  const str date = time_to_hex(1);
  int32_t registration = 0;
  for (int d = 1; d <= s.domains; ++d) {
    const std::string domain_name = domain_name_of(d);
    const str domain = str::str_int(d);
    domains.set(d, col_domains_name, text_of(domain_name), false, false);
    domain_alias.set(d, col_domain_alias_domain, domain, false, false);
    domain_alias.set(d, col_domain_alias_name, text_of(domain_name), false, false);
    for (int a = 0; a < s.accounts_per_domain; ++a) {
      const int32_t id = (d - 1) * s.accounts_per_domain + a + 1;
      const std::string number = std::to_string(100 + a);
      const str account = str::str_int(id);
      users.set(id, col_users_domain, domain, false, false);
      users.set(id, col_users_type, extensions_word, false, false);
      users.set(id, col_users_id, account, false, false);
      users.set(id, col_users_alias, account, false, false);
      user_alias.set(id, col_user_alias_user, account, false, false);
      user_alias.set(id, col_user_alias_domain, domain, false, false);
      user_alias.set(id, col_user_alias_name, text_of(number), false, false);
      user_alias.set(id, col_user_alias_type, text_of("acc"), false, false);
      user_alias.set(id, col_user_alias_display, text_of(number), false, false);
      extensions.set(id, col_extensions_mb_pin, text_of(pin_of(id)), false, false);
      extensions.set(id, col_extensions_first_name, text_of("First" + number), false, false);
      extensions.set(id, col_extensions_display_name, text_of("Last " + domain_name), false, false);
      extensions.set(id, col_extensions_email_address, text_of(number + "@" + domain_name), false, false);
      extensions.set(id, col_extensions_bob, text_of("false"), false, false);
      if (id % 2 != 0) continue;
      const str uri = text_of("sip:" + number + "@" + domain_name);
      ++registration;
      registrations.set(registration, col_registrations_domain, domain, false, false);
      registrations.set(registration, col_registrations_from, uri, false, false);
      registrations.set(registration, col_registrations_to, uri, false, false);
      registrations.set(registration, col_registrations_fuser, account, false, false);
      registrations.set(registration, col_registrations_date, date, false, false);
      registrations.set(registration, col_registrations_ad, text_of(far_expiry()), false, false);
      registrations.set(registration, col_registrations_contact,
                        text_of("<sip:" + number + "@192.0.2.1:5060>"), false, false);
    }
  }
  for (table* t : filled) {
    t->set_persist(true);
    bench_tables::write_rows(*t);
  }
  // One whole start settles what the consistency check changes and runs
  // the permission migration, as on any installation already in use.
  capture_legacy_permissions();
  load_database();
  migrate_permissions_to_groups();
  std::fclose(std::fopen("ready", "wb"));
}

// True when the tables hold every row written; else the run is stopped with
// an error naming the table short of rows.
inline bool loaded_whole(benchmark::State& state, const shape& s) {
  struct expected {
    const table* t;
    int64_t rows;
  } checks[] = {{&domains, s.domains},
                {&users, s.accounts()},
                {&user_alias, s.accounts()},
                {&extensions, s.accounts()},
                {&registrations, s.registrations()}};
  for (const expected& e : checks) {
    if (e.t->size() == e.rows) continue;
    const std::string message = bench_tables::std_of(e.t->name) + ": " + std::to_string(e.t->size()) +
                                " rows loaded, " + std::to_string(e.rows) + " written";
    std::fprintf(stderr, "%s\n", message.c_str());
    state.SkipWithError(message.c_str());
    return false;
  }
  return true;
}

inline void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

// The same rows in one SQLite file, once.
inline void write_sqlite_accounts(const std::string& path, const shape& s) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return;
  sqlite3* db = nullptr;
  check(sqlite3_open(path.c_str(), &db), db);
  check(sqlite3_exec(db,
                     "CREATE TABLE domains (id INTEGER PRIMARY KEY, name TEXT);"
                     "CREATE TABLE users (id INTEGER PRIMARY KEY, domain TEXT, type TEXT, sub TEXT, alias TEXT);"
                     "CREATE TABLE user_alias (id INTEGER PRIMARY KEY, user TEXT, domain TEXT, name TEXT, type TEXT,"
                     " display TEXT);"
                     "CREATE TABLE extensions (id INTEGER PRIMARY KEY, mb_pin TEXT, first_name TEXT,"
                     " display_name TEXT, email_address TEXT, bob TEXT);"
                     "CREATE TABLE registrations (id INTEGER PRIMARY KEY, domain TEXT, f TEXT, t TEXT,"
                     " fuser TEXT, date TEXT, ad TEXT, contact TEXT);"
                     "BEGIN;",
                     nullptr, nullptr, nullptr),
        db);
  sqlite3_stmt* dom = nullptr;
  sqlite3_stmt* u = nullptr;
  sqlite3_stmt* a = nullptr;
  sqlite3_stmt* e = nullptr;
  sqlite3_stmt* r = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO domains VALUES (?, ?)", -1, &dom, nullptr), db);
  check(sqlite3_prepare_v2(db, "INSERT INTO users VALUES (?, ?, 'extensions', ?, ?)", -1, &u, nullptr), db);
  check(sqlite3_prepare_v2(db, "INSERT INTO user_alias VALUES (?, ?, ?, ?, 'acc', ?)", -1, &a, nullptr), db);
  check(sqlite3_prepare_v2(db, "INSERT INTO extensions VALUES (?, ?, ?, ?, ?, 'false')", -1, &e, nullptr), db);
  check(sqlite3_prepare_v2(db, "INSERT INTO registrations VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1, &r, nullptr), db);
  auto bind = [](sqlite3_stmt* statement, int column, const std::string& text) {
    sqlite3_bind_text(statement, column, text.c_str(), -1, SQLITE_TRANSIENT);
  };
  auto step = [&](sqlite3_stmt* statement) {
    check(sqlite3_step(statement), db);
    sqlite3_reset(statement);
  };
  const std::string date = bench_tables::std_of(time_to_hex(1));
  int registration = 0;
  for (int d = 1; d <= s.domains; ++d) {
    const std::string domain_name = domain_name_of(d);
    sqlite3_bind_int(dom, 1, d);
    bind(dom, 2, domain_name);
    step(dom);
    for (int n = 0; n < s.accounts_per_domain; ++n) {
      const int id = (d - 1) * s.accounts_per_domain + n + 1;
      const std::string number = std::to_string(100 + n);
      sqlite3_bind_int(u, 1, id);
      sqlite3_bind_int(u, 2, d);
      sqlite3_bind_int(u, 3, id);
      sqlite3_bind_int(u, 4, id);
      step(u);
      sqlite3_bind_int(a, 1, id);
      sqlite3_bind_int(a, 2, id);
      sqlite3_bind_int(a, 3, d);
      bind(a, 4, number);
      bind(a, 5, number);
      step(a);
      sqlite3_bind_int(e, 1, id);
      bind(e, 2, pin_of(id));
      bind(e, 3, "First" + number);
      bind(e, 4, "Last " + domain_name);
      bind(e, 5, number + "@" + domain_name);
      step(e);
      if (id % 2 != 0) continue;
      const std::string uri = "sip:" + number + "@" + domain_name;
      sqlite3_bind_int(r, 1, ++registration);
      sqlite3_bind_int(r, 2, d);
      bind(r, 3, uri);
      bind(r, 4, uri);
      sqlite3_bind_int(r, 5, id);
      bind(r, 6, date);
      bind(r, 7, far_expiry());
      bind(r, 8, "<sip:" + number + "@192.0.2.1:5060>");
      step(r);
    }
  }
  for (sqlite3_stmt* statement : {dom, u, a, e, r}) sqlite3_finalize(statement);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

// Every row the query selects, appended to rows as texts.
inline void read_query_rows(sqlite3* db, const std::string& query, std::vector<std::vector<std::string>>& rows) {
  sqlite3_stmt* all = nullptr;
  check(sqlite3_prepare_v2(db, query.c_str(), -1, &all, nullptr), db);
  const int columns = sqlite3_column_count(all);
  while (sqlite3_step(all) == SQLITE_ROW) {
    std::vector<std::string> row;
    row.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      const char* p = reinterpret_cast<const char*>(sqlite3_column_text(all, c));
      row.emplace_back(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(all, c)));
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(all);
}

// The reference's load: every row of every table into memory as texts.
// Returns the number of rows read.
inline int64_t read_sqlite_accounts(const std::string& path) {
  sqlite3* db = nullptr;
  check(sqlite3_open(path.c_str(), &db), db);
  std::vector<std::vector<std::string>> rows;
  for (const char* query :
       {"SELECT * FROM domains", "SELECT * FROM users", "SELECT * FROM user_alias",
        "SELECT * FROM extensions", "SELECT * FROM registrations"})
    read_query_rows(db, query, rows);
  sqlite3_close(db);
  benchmark::DoNotOptimize(rows.data());
  return static_cast<int64_t>(rows.size());
}

}  // namespace bench_accounts
