// Start-up load of a large database: the settings file and every table read
// from the working directory, as the server does at start, with 1,000
// domains of 1,000 accounts each (set TELLMAR_BENCH_DOMAINS and
// TELLMAR_BENCH_ACCOUNTS to scale it), against SQLite reading the same rows
// from one database file into memory. Reports the load time and the peak
// resident memory of the process after our load, and prints the ratio.
//
// The database is made once in /tmp/tellmar_startup_bench_<D>x<A> and kept
// for later runs: a million accounts are a few million row files.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/hooks.h"
#include "bench/bench_ratio.h"
#include "bench/table_files.h"
#include "db/data/database_load.h"
#include "db/row_file.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"

namespace {

using namespace bench_tables;

const int domain_count = env_count("TELLMAR_BENCH_DOMAINS", 1000);
const int accounts_per_domain = env_count("TELLMAR_BENCH_ACCOUNTS", 1000);

std::string scratch() {
  return "/tmp/tellmar_startup_bench_" + std::to_string(domain_count) + "x" +
         std::to_string(accounts_per_domain);
}

void make_database() {
  const std::string dir = scratch();
  struct stat st;
  if (stat((dir + "/ready").c_str(), &st) == 0) return;
  enter(dir);
  load_database();  // a first start: the settings file and empty tables
  // Filled in memory only (a stored table saves its next id with every new
  // row), then written out at once.
  for (table* t : {&domains, &domain_alias, &users, &user_alias}) t->set_persist(false);
  const str extensions_word("extensions");
  for (int d = 1; d <= domain_count; ++d) {
    const str name = text_of("d" + std::to_string(d) + ".example.com");
    const str domain = str::str_int(d);
    domains.set(d, col_domains_name, name, false, false);
    domain_alias.set(d, col_domain_alias_domain, domain, false, false);
    domain_alias.set(d, col_domain_alias_name, name, false, false);
    for (int a = 0; a < accounts_per_domain; ++a) {
      const int32_t id = (d - 1) * accounts_per_domain + a + 1;
      const str number = str::str_int(100 + a);
      users.set(id, col_users_domain, domain, false, false);
      users.set(id, col_users_type, extensions_word, false, false);
      users.set(id, col_users_alias, number, false, false);
      user_alias.set(id, col_user_alias_user, str::str_int(id), false, false);
      user_alias.set(id, col_user_alias_domain, domain, false, false);
      user_alias.set(id, col_user_alias_name, number, false, false);
    }
  }
  for (table* t : {&domains, &domain_alias, &users, &user_alias}) {
    t->set_persist(true);
    write_rows(*t);
  }
  std::fclose(std::fopen("ready", "wb"));
}

void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

void make_sqlite(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return;
  sqlite3* db = nullptr;
  check(sqlite3_open(path.c_str(), &db), db);
  check(sqlite3_exec(db,
                     "CREATE TABLE users (id INTEGER PRIMARY KEY, domain TEXT, type TEXT, alias TEXT);"
                     "CREATE TABLE user_alias (id INTEGER PRIMARY KEY, user TEXT, domain TEXT, name TEXT);"
                     "BEGIN;",
                     nullptr, nullptr, nullptr),
        db);
  sqlite3_stmt* u = nullptr;
  sqlite3_stmt* a = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO users VALUES (?, ?, 'extensions', ?)", -1, &u, nullptr), db);
  check(sqlite3_prepare_v2(db, "INSERT INTO user_alias VALUES (?, ?, ?, ?)", -1, &a, nullptr), db);
  for (int d = 1; d <= domain_count; ++d) {
    for (int n = 0; n < accounts_per_domain; ++n) {
      const int id = (d - 1) * accounts_per_domain + n + 1;
      const std::string number = std::to_string(100 + n);
      sqlite3_bind_int(u, 1, id);
      sqlite3_bind_int(u, 2, d);
      sqlite3_bind_text(u, 3, number.c_str(), -1, SQLITE_TRANSIENT);
      check(sqlite3_step(u), db);
      sqlite3_reset(u);
      sqlite3_bind_int(a, 1, id);
      sqlite3_bind_int(a, 2, id);
      sqlite3_bind_int(a, 3, d);
      sqlite3_bind_text(a, 4, number.c_str(), -1, SQLITE_TRANSIENT);
      check(sqlite3_step(a), db);
      sqlite3_reset(a);
    }
  }
  sqlite3_finalize(u);
  sqlite3_finalize(a);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

void load_ours(benchmark::State& state) {
  enter(scratch());
  for (auto _ : state) load_database();
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["accounts"] = static_cast<double>(users.size());
}

void load_sqlite(benchmark::State& state) {
  const std::string path = scratch() + "/accounts.db";
  struct row {
    int id;
    std::string a, b, c;
  };
  for (auto _ : state) {
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db);
    std::vector<row> rows;
    for (const char* query : {"SELECT id, domain, type, alias FROM users",
                              "SELECT id, user, domain, name FROM user_alias"}) {
      sqlite3_stmt* all = nullptr;
      check(sqlite3_prepare_v2(db, query, -1, &all, nullptr), db);
      while (sqlite3_step(all) == SQLITE_ROW) {
        auto text = [&](int column) {
          const char* p = reinterpret_cast<const char*>(sqlite3_column_text(all, column));
          return std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(all, column)));
        };
        rows.push_back({sqlite3_column_int(all, 0), text(1), text(2), text(3)});
      }
      sqlite3_finalize(all);
    }
    sqlite3_close(db);
    benchmark::DoNotOptimize(rows.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  install_hooks();  // the load runs as in the program
  make_database();
  make_sqlite(scratch() + "/accounts.db");
  benchmark::RegisterBenchmark("load/ours", load_ours)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("load/sqlite", load_sqlite)->Unit(benchmark::kMillisecond);
  return run_with_suffix_ratios(argc, argv, "ours", "sqlite");
}
