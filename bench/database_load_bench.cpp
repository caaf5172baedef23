// The database load at start for 100,000 accounts (100 domains of 1,000
// extensions, each with its alias, its settings row with an encrypted
// mailbox PIN, and a registration for every other account; scale it with
// TELLMAR_BENCH_DOMAINS and TELLMAR_BENCH_ACCOUNTS). "load/ours" is the
// whole load_database: settings, every table, the corruption test over the
// decrypted PINs, the consistency check and the runtime rebuild.
// "load/sqlite" reads the same rows from one SQLite file into memory, as the
// reference for the ratio.
//
// The data are made once in /tmp/tellmar_database_load_bench_<D>x<A> and
// kept for later runs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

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
#include "foundation/time_text.h"

namespace {

using namespace bench_tables;

const int domain_count = env_count("TELLMAR_BENCH_DOMAINS", 100);
const int accounts_per_domain = env_count("TELLMAR_BENCH_ACCOUNTS", 1000);

std::string scratch() {
  return "/tmp/tellmar_database_load_bench_" + std::to_string(domain_count) + "x" +
         std::to_string(accounts_per_domain);
}

// The PIN of account id: six digits that pass any PIN policy.
std::string pin_of(int id) {
  static const char* const patterns[] = {"318", "729", "460", "951"};
  return std::string(patterns[id % 4]) + std::to_string(100 + id % 900).substr(0, 3);
}

// "d<n>.example.com", built by appending (GCC 12 warns wrongly about the
// sum of a literal and a temporary string).
std::string domain_name_of(int d) {
  std::string name("d");
  name += std::to_string(d);
  name += ".example.com";
  return name;
}

// Expiry of the registrations: far ahead, so that every load keeps them.
std::string far_expiry() { return "4102444800.000"; }

void make_database() {
  const std::string dir = scratch();
  struct stat st;
  if (stat((dir + "/ready").c_str(), &st) == 0) return;
  enter(dir);
  load_database();  // a first start: the settings file and empty tables
  const std::vector<table*> filled = {&domains, &domain_alias, &users, &user_alias, &extensions,
                                      &registrations};
  for (table* t : filled) t->set_persist(false);
  const str extensions_word("extensions");
  const str date = time_to_hex(1);
  int32_t registration = 0;
  for (int d = 1; d <= domain_count; ++d) {
    const std::string domain_name = domain_name_of(d);
    const str domain = str::str_int(d);
    domains.set(d, col_domains_name, text_of(domain_name), false, false);
    domain_alias.set(d, col_domain_alias_domain, domain, false, false);
    domain_alias.set(d, col_domain_alias_name, text_of(domain_name), false, false);
    for (int a = 0; a < accounts_per_domain; ++a) {
      const int32_t id = (d - 1) * accounts_per_domain + a + 1;
      const std::string number = std::to_string(100 + a);
      const str account = str::str_int(id);
      users.set(id, col_users_domain, domain, false, false);
      users.set(id, col_users_type, extensions_word, false, false);
      users.set(id, col_users_id, account, false, false);
      users.set(id, col_users_alias, account, false, false);
      user_alias.set(id, col_user_alias_user, account, false, false);
      user_alias.set(id, col_user_alias_domain, domain, false, false);
      user_alias.set(id, col_user_alias_name, text_of(number), false, false);
      extensions.set(id, col_extensions_mb_pin, text_of(pin_of(id)), false, false);
      extensions.set(id, col_extensions_first_name, text_of("First" + number), false, false);
      extensions.set(id, col_extensions_display_name, text_of("Last " + domain_name), false, false);
      extensions.set(id, col_extensions_email_address, text_of(number + "@" + domain_name), false, false);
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
    write_rows(*t);
  }
  load_database();  // the consistency check settles what it changes once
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
                     "CREATE TABLE domains (id INTEGER PRIMARY KEY, name TEXT);"
                     "CREATE TABLE users (id INTEGER PRIMARY KEY, domain TEXT, type TEXT, sub TEXT, alias TEXT);"
                     "CREATE TABLE user_alias (id INTEGER PRIMARY KEY, user TEXT, domain TEXT, name TEXT);"
                     "CREATE TABLE extensions (id INTEGER PRIMARY KEY, mb_pin TEXT, first_name TEXT,"
                     " display_name TEXT, email_address TEXT);"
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
  check(sqlite3_prepare_v2(db, "INSERT INTO user_alias VALUES (?, ?, ?, ?)", -1, &a, nullptr), db);
  check(sqlite3_prepare_v2(db, "INSERT INTO extensions VALUES (?, ?, ?, ?, ?)", -1, &e, nullptr), db);
  check(sqlite3_prepare_v2(db, "INSERT INTO registrations VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1, &r, nullptr), db);
  auto bind = [](sqlite3_stmt* s, int column, const std::string& text) {
    sqlite3_bind_text(s, column, text.c_str(), -1, SQLITE_TRANSIENT);
  };
  auto step = [&](sqlite3_stmt* s) {
    check(sqlite3_step(s), db);
    sqlite3_reset(s);
  };
  int registration = 0;
  for (int d = 1; d <= domain_count; ++d) {
    const std::string domain_name = domain_name_of(d);
    sqlite3_bind_int(dom, 1, d);
    bind(dom, 2, domain_name);
    step(dom);
    for (int n = 0; n < accounts_per_domain; ++n) {
      const int id = (d - 1) * accounts_per_domain + n + 1;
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
      bind(r, 6, std_of(time_to_hex(1)));
      bind(r, 7, far_expiry());
      bind(r, 8, "<sip:" + number + "@192.0.2.1:5060>");
      step(r);
    }
  }
  for (sqlite3_stmt* s : {dom, u, a, e, r}) sqlite3_finalize(s);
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
  state.counters["extensions"] = static_cast<double>(extensions.size());
  state.counters["registrations"] = static_cast<double>(registrations.size());
}

void load_sqlite(benchmark::State& state) {
  const std::string path = scratch() + "/accounts.db";
  for (auto _ : state) {
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db);
    std::vector<std::vector<std::string>> rows;
    for (const char* query :
         {"SELECT * FROM domains", "SELECT * FROM users", "SELECT * FROM user_alias",
          "SELECT * FROM extensions", "SELECT * FROM registrations"}) {
      sqlite3_stmt* all = nullptr;
      check(sqlite3_prepare_v2(db, query, -1, &all, nullptr), db);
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
