// Makes a large installation for the end-to-end benchmarks (bench/e2e/,
// bench/startup_bench.py) in one process, through the set-up tool's own
// operations, and reads the same rows from SQLite as the reference:
//
//   startup_accounts make DIR DOMAINS EXTENSIONS PREFIX [--csv CSV] [--allow IP]
//                         [--invite-limit N]
//       DIR already prepared by `tellmar-setup DIR settings ...`; adds
//       DOMAINS domains d1.bench.test ... of EXTENSIONS extensions 1000 ...
//       each, the password of extension N being PREFIX followed by N. CSV (optional): sipp's
//       injection file, one "NUMBER;DOMAIN;PASSWORD" line per extension.
//       IP (optional): the administrator's access list entry that allows
//       the host, as for a known SBC: a load generator sends many REGISTERs
//       before its first one is answered, which the server would take for
//       a password-guessing flood from a peer that has not proved itself.
//       N (optional): the setting max_udp_invite, the INVITEs over UDP the
//       server takes a second before it answers 501 (0: no limit), for a
//       measure of what the server itself can take.
//   startup_accounts sqlite DIR FILE
//       every row of DIR's tables into the SQLite file FILE (replaced).
//   startup_accounts read FILE
//       reads every row of FILE into memory; prints "rows N seconds S
//       rss_kib R" (R the peak resident memory of the process).
//
// One tool run per extension would open and save the whole database each
// time (quadratic in the number of accounts) and sync every row file; here
// the tables are filled in memory and each row file is written once, plainly,
// at the end (as the start-up benchmark's fixture writes its rows).
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/hooks.h"
#include "app/setup/setup_tool.h"
#include "bench/account_fixture.h"
#include "bench/table_files.h"
#include "db/accounts/domain_create.h"
#include "db/accounts/lookup.h"
#include "db/data/database_load.h"
#include "db/schema/catalogue.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "db/settings/settings_file.h"
#include "db/settings/settings_load.h"
#include "foundation/run_mutexes.h"

namespace {

using bench_tables::std_of;
using bench_tables::text_of;
using bench_accounts::check;

int fail(const std::string& line) {
  std::fprintf(stderr, "startup_accounts: %s\n", line.c_str());
  return 1;
}

std::string domain_of(int d) { return "d" + std::to_string(d) + ".bench.test"; }

bool open_database(const std::string& dir) {
  install_hooks();
  ctrl_run_mutex.lock("startup_accounts", 1);
  if (chdir(dir.c_str()) != 0) return false;
  if (try_load_registry() != registry_load_result::loaded) return false;
  load_database();
  return true;
}

int make(const std::string& dir, int domain_count, int extension_count, const std::string& prefix,
         const std::string& csv_path, const std::string& allow, const std::string& invite_limit) {
  FILE* csv = nullptr;
  if (!csv_path.empty()) {
    csv = std::fopen(csv_path.c_str(), "w");
    if (csv == nullptr) return fail("cannot write " + csv_path);
    std::fprintf(csv, "SEQUENTIAL\n");
  }
  if (!open_database(dir)) return fail("cannot open the database in " + dir + " (run tellmar-setup settings first)");
  std::vector<table*> held;
  for (const schema_table& t : schema_catalogue)
    if (t.memory != nullptr && t.memory->persist) {
      t.memory->set_persist(false);
      held.push_back(t.memory);
    }
  for (int d = 1; d <= domain_count; ++d) {
    const std::string name = domain_of(d);
    const str answer = create_domain({text_of(name)});
    if (!answer.equals_cstring("ok")) return fail("domain " + name + ": " + std_of(answer));
    const int32_t domain = find_domain_by_alias(text_of(name));
    for (int e = 0; e < extension_count; ++e) {
      const std::string number = std::to_string(1000 + e);
      std::string why;
      if (!setup_add_extension(domain, number, prefix + number, why))
        return fail("extension " + number + "@" + name + ": " + why);
      // The cell the consistency check fills in at the first load, which
      // would otherwise rewrite (and sync) every extension row then: the
      // installation is made as one that has been started before.
      const int32_t row = users.get(find_account(domain, text_of(number)), col_users_id).to_int();
      extensions.set(row, col_extensions_bob, str("false"), false, false);
      if (csv) std::fprintf(csv, "%s;%s;%s%s\n", number.c_str(), name.c_str(), prefix.c_str(), number.c_str());
    }
  }
  if (!allow.empty()) {
    const int32_t entry = accesslist.create_row(false);
    accesslist.set(entry, col_accesslist_adr, text_of(allow), false, true);
    accesslist.set(entry, col_accesslist_mask, str("32"), false, true);
    accesslist.set(entry, col_accesslist_type, str("true"), false, true);
    accesslist.set(entry, col_accesslist_comment, str("benchmark load generator"), true, true);
  }
  for (table* t : held) {
    t->set_persist(true);
    bench_tables::write_rows(*t);
  }
  if (!invite_limit.empty()) {
    ctrl_write_registry(reg_max_udp_invite, text_of(invite_limit), false);
    if (!save_registry_file()) return fail("the settings file could not be written");
  }
  if (csv) std::fclose(csv);
  std::printf("%d domains of %d extensions made\n", domain_count, extension_count);
  return 0;
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// Every in-memory table with rows, one SQLite table each: the row id and
// one text column per column of ours.
int to_sqlite(const std::string& dir, const std::string& path) {
  std::remove(path.c_str());
  if (!open_database(dir)) return fail("cannot open the database in " + dir);
  sqlite3* db = nullptr;
  check(sqlite3_open(path.c_str(), &db), db);
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  int64_t written = 0;
  for (const schema_table& st : schema_catalogue) {
    const table* t = st.memory;
    if (t == nullptr || t->first() == 0 || t->name.empty()) continue;
    std::vector<std::string> names(t->columns.size());
    for (const auto& [column, number] : t->columns) names[static_cast<size_t>(number)] = std_of(column);
    std::string create = "CREATE TABLE " + quoted(std_of(t->name)) + " (id INTEGER PRIMARY KEY";
    std::string insert = "INSERT INTO " + quoted(std_of(t->name)) + " VALUES (?";
    for (const std::string& name : names) {
      create += ", " + quoted("c_" + name) + " TEXT";
      insert += ", ?";
    }
    check(sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr), db);
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &statement, nullptr), db);
    for (int32_t id = t->first(); id != 0; id = t->next(id)) {
      const std::vector<str>& cells = t->peek_row(id).cells;
      sqlite3_bind_int(statement, 1, id);
      for (size_t c = 0; c < names.size(); ++c) {
        const std::string text = c < cells.size() ? std_of(cells[c]) : std::string();
        sqlite3_bind_text(statement, static_cast<int>(c) + 2, text.c_str(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
      }
      check(sqlite3_step(statement), db);
      sqlite3_reset(statement);
      ++written;
    }
    sqlite3_finalize(statement);
  }
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
  std::printf("%lld rows written to %s\n", static_cast<long long>(written), path.c_str());
  return 0;
}

// The reference's start: every row of every table into memory as texts.
int read_sqlite(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db);
  std::vector<std::string> tables;
  sqlite3_stmt* list = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &list, nullptr), db);
  while (sqlite3_step(list) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
  sqlite3_finalize(list);
  std::vector<std::vector<std::string>> rows;
  for (const std::string& name : tables) bench_accounts::read_query_rows(db, "SELECT * FROM " + quoted(name), rows);
  sqlite3_close(db);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("rows %zu seconds %.3f rss_kib %ld\n", rows.size(), seconds, usage.ru_maxrss);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  if (!a.empty() && a[0] == "make" && a.size() >= 5) {
    const int domains = std::atoi(a[2].c_str());
    const int extensions = std::atoi(a[3].c_str());
    if (domains < 1 || extensions < 1 || extensions > 9000) return fail("bad counts");
    std::string csv, allow, invite_limit;
    for (size_t i = 5; i < a.size(); i += 2) {
      std::string* value = a[i] == "--csv" ? &csv : a[i] == "--allow" ? &allow
                         : a[i] == "--invite-limit" ? &invite_limit : nullptr;
      if (value == nullptr || i + 1 >= a.size()) return fail("bad option " + a[i]);
      *value = a[i + 1];
    }
    return make(a[1], domains, extensions, a[4], csv, allow, invite_limit);
  }
  if (!a.empty() && a[0] == "sqlite" && a.size() == 3) return to_sqlite(a[1], a[2]);
  if (!a.empty() && a[0] == "read" && a.size() == 2) return read_sqlite(a[1]);
  std::fprintf(stderr,
               "usage: startup_accounts make DIR DOMAINS EXTENSIONS PREFIX [--csv CSV] [--allow IP]\n"
               "                             [--invite-limit N]\n"
               "       startup_accounts sqlite DIR FILE\n"
               "       startup_accounts read FILE\n");
  return 2;
}
