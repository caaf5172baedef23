// The on-disk table against SQLite doing the same jobs with their data on
// disk: inserting a durable row (each insert synced, as each save of a row
// is), looking a row up by an indexed column, walking 100,000 rows in id
// order reading an indexed cell, and rebuilding the index of 100,000 rows
// (ours from the row files, SQLite's REINDEX of its table). Prints the time
// ratios at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "bench/bench_ratio.h"
#include "db/disk_table.h"

namespace {

constexpr int row_count = 100000;
constexpr int day_count = 365;

std::string prefixed(const char* text, int number) {
  std::string out(text);
  out += std::to_string(number);
  return out;
}

str to_str(const std::string& s) { return str(s.data(), static_cast<int32_t>(s.size())); }

void declare(disk_table& t) {
  t.add_column("day", true);
  t.add_column("caller", true);
  t.add_column("note", false);
}

// The work directory: a fresh directory under /tmp, the working directory
// of the program while it runs.
const std::string& work_dir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/disk_table_benchXXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) abort();
    return std::string(pattern);
  }();
  return dir;
}

std::string be32(uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; i++) out[static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
  return out;
}

// 100,000 row files in "big", written directly, and the table loaded from
// them; the same rows in the SQLite database "big.db".
disk_table& big_table() {
  static disk_table* t = [] {
    work_dir();
    std::filesystem::create_directories("big");
    for (int id = 1; id <= row_count; id++) {
      std::string body = "TLVB";
      auto cell = [&](const std::string& name, const std::string& value) {
        body += std::string(1, '\0') + static_cast<char>(name.size()) + name;
        body += be32(static_cast<uint32_t>(value.size())) + value;
      };
      cell("caller", prefixed("c", id));
      cell("day", prefixed("d", id % day_count));
      cell("note", prefixed("note text ", id % 97));
      std::string path = "big/" + std::to_string(id) + ".xml";
      int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || write(fd, body.data(), body.size()) != static_cast<ssize_t>(body.size())) abort();
      close(fd);
    }
    auto* table = new disk_table;
    declare(*table);
    table->read("big");
    return table;
  }();
  return *t;
}

sqlite3* open_db(const char* path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path, &db) != SQLITE_OK) abort();
  sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  sqlite3_exec(db,
               "CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, day TEXT, caller TEXT, "
               "note TEXT); CREATE INDEX IF NOT EXISTS t_day ON t(day); "
               "CREATE INDEX IF NOT EXISTS t_caller ON t(caller)",
               nullptr, nullptr, nullptr);
  return db;
}

sqlite3* big_db() {
  static sqlite3* db = [] {
    work_dir();
    sqlite3* d = open_db("big.db");
    sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(d, "INSERT INTO t (id, day, caller, note) VALUES (?, ?, ?, ?)", -1, &insert,
                       nullptr);
    for (int id = 1; id <= row_count; id++) {
      std::string day = prefixed("d", id % day_count);
      std::string caller = prefixed("c", id);
      std::string note = prefixed("note text ", id % 97);
      sqlite3_bind_int(insert, 1, id);
      sqlite3_bind_text(insert, 2, day.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, caller.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, note.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
    return d;
  }();
  return db;
}

// Inserting ---------------------------------------------------------------------

void insert_disk_table(benchmark::State& state) {
  work_dir();
  disk_table t;
  declare(t);
  t.read("insert");
  int n = 0;
  for (auto _ : state) {
    n++;
    int32_t id = t.create_row(false);
    t.set(id, "day", to_str(prefixed("d", n % day_count)), false);
    t.set(id, "note", "a note", false);
    t.set(id, "caller", to_str(prefixed("c", n)), true);
  }
}

void insert_sqlite(benchmark::State& state) {
  work_dir();
  sqlite3* db = open_db("insert.db");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t (day, caller, note) VALUES (?, ?, ?)", -1, &insert, nullptr);
  int n = 0;
  for (auto _ : state) {
    n++;
    std::string day = prefixed("d", n % day_count);
    std::string caller = prefixed("c", n);
    sqlite3_bind_text(insert, 1, day.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, caller.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, "a note", -1, SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

// Looking up --------------------------------------------------------------------

void lookup_disk_table(benchmark::State& state) {
  disk_table& t = big_table();
  const str caller("caller");
  uint32_t k = 12345;
  for (auto _ : state) {
    k = k * 1103515245u + 12345u;
    int32_t want = static_cast<int32_t>(k % row_count) + 1;
    int32_t id = t.find(caller, to_str(prefixed("c", want)));
    if (id != want) state.SkipWithError("wrong row");
    benchmark::DoNotOptimize(id);
  }
}

void lookup_sqlite(benchmark::State& state) {
  sqlite3* db = big_db();
  sqlite3_stmt* find = nullptr;
  sqlite3_prepare_v2(db, "SELECT id FROM t WHERE caller = ? ORDER BY id LIMIT 1", -1, &find, nullptr);
  uint32_t k = 12345;
  for (auto _ : state) {
    k = k * 1103515245u + 12345u;
    int32_t want = static_cast<int32_t>(k % row_count) + 1;
    std::string caller = prefixed("c", want);
    sqlite3_bind_text(find, 1, caller.c_str(), -1, SQLITE_TRANSIENT);
    int32_t id = sqlite3_step(find) == SQLITE_ROW ? sqlite3_column_int(find, 0) : 0;
    sqlite3_reset(find);
    if (id != want) state.SkipWithError("wrong row");
    benchmark::DoNotOptimize(id);
  }
}

// Walking -------------------------------------------------------------------------

void walk_disk_table(benchmark::State& state) {
  disk_table& t = big_table();
  const str day("day");
  for (auto _ : state) {
    disk_walk w;
    int64_t length = 0;
    for (int32_t id = t.first(w); id != 0; id = t.next(w, id)) length += t.get(id, day).length();
    benchmark::DoNotOptimize(length);
  }
}

void walk_sqlite(benchmark::State& state) {
  sqlite3* db = big_db();
  sqlite3_stmt* all = nullptr;
  sqlite3_prepare_v2(db, "SELECT id, day FROM t ORDER BY id", -1, &all, nullptr);
  for (auto _ : state) {
    int64_t length = 0;
    while (sqlite3_step(all) == SQLITE_ROW) length += sqlite3_column_bytes(all, 1);
    sqlite3_reset(all);
    benchmark::DoNotOptimize(length);
  }
}

// Rebuilding the index ------------------------------------------------------------

void rebuild_disk_table(benchmark::State& state) {
  disk_table& t = big_table();
  for (auto _ : state) t.rebuild_index();
  if (t.row_count() != row_count) state.SkipWithError("rows lost");
}

void rebuild_sqlite(benchmark::State& state) {
  sqlite3* db = big_db();
  for (auto _ : state) sqlite3_exec(db, "REINDEX t", nullptr, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("insert/disk_table", insert_disk_table);
  benchmark::RegisterBenchmark("insert/sqlite", insert_sqlite);
  benchmark::RegisterBenchmark("lookup/disk_table", lookup_disk_table);
  benchmark::RegisterBenchmark("lookup/sqlite", lookup_sqlite);
  benchmark::RegisterBenchmark("walk_100000/disk_table", walk_disk_table)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("walk_100000/sqlite", walk_sqlite)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("rebuild_100000/disk_table", rebuild_disk_table)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("rebuild_100000/sqlite", rebuild_sqlite)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios(reporter.pairs_by_suffix("disk_table", "sqlite"));
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(work_dir(), ignored);
  return 0;
}
