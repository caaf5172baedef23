// The in-memory table against SQLite doing the same jobs on 100,000 rows of
// three text columns (one indexed): inserting the rows, looking rows up by
// the indexed column, walking every row in id order reading a cell, and
// loading the whole table from disk (our 100,000 row files against one
// SQLite database file read into memory). SQLite runs in memory for the
// first three, as the table does. Prints the time ratios at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "db/row_file.h"
#include "db/table.h"

namespace {

constexpr int row_count = 100000;
constexpr int kind_count = 10000;  // ten rows per indexed value

struct row_text {
  std::string name;
  std::string kind;
  std::string note;
};

// A text and a number (built by appending: GCC 12 warns wrongly about
// a literal + std::string).
std::string prefixed(const char* text, int number) {
  std::string out(text);
  out += std::to_string(number);
  return out;
}

const std::vector<row_text>& rows() {
  static const std::vector<row_text>* data = [] {
    auto* v = new std::vector<row_text>();
    for (int i = 1; i <= row_count; i++)
      v->push_back({prefixed("user", i), prefixed("k", i % kind_count), prefixed("note text ", i % 97)});
    return v;
  }();
  return *data;
}

str to_str(const std::string& s) { return str(s.data(), static_cast<int32_t>(s.size())); }

const str& name_column() {
  static const str* c = new str("name");
  return *c;
}
const str& kind_column() {
  static const str* c = new str("kind");
  return *c;
}
const str& note_column() {
  static const str* c = new str("note");
  return *c;
}

void declare(table& t) {
  t.add_column(name_column());
  t.add_column(kind_column(), true);
  t.add_column(note_column());
}

// The same rows as str, made once: callers hand the table str values they
// already hold, as SQLite is handed the bytes it binds.
const std::vector<str>& row_strs() {
  static const std::vector<str>* data = [] {
    auto* v = new std::vector<str>();
    for (const row_text& r : rows()) {
      v->push_back(to_str(r.name));
      v->push_back(to_str(r.kind));
      v->push_back(to_str(r.note));
    }
    return v;
  }();
  return *data;
}

void fill(table& t) {
  const std::vector<str>& values = row_strs();
  for (size_t i = 0; i < values.size(); i += 3) {
    const int32_t id = t.create_row(false);
    t.set(id, name_column(), values[i], false, false);
    t.set(id, kind_column(), values[i + 1], false, false);
    t.set(id, note_column(), values[i + 2], false, false);
  }
}

table& filled_table() {
  static table* t = [] {
    auto* made = new table(false);
    declare(*made);
    fill(*made);
    return made;
  }();
  return *t;
}

void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    abort();
  }
}

sqlite3* open_sqlite(const char* path) {
  sqlite3* db = nullptr;
  check(sqlite3_open(path, &db), db);
  return db;
}

void fill_sqlite(sqlite3* db) {
  check(sqlite3_exec(db,
                     "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, kind TEXT, note TEXT);"
                     "CREATE INDEX t_kind ON t (kind);",
                     nullptr, nullptr, nullptr),
        db);
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* insert = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO t (name, kind, note) VALUES (?, ?, ?)", -1, &insert, nullptr), db);
  for (const row_text& r : rows()) {
    sqlite3_bind_text(insert, 1, r.name.data(), static_cast<int>(r.name.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, r.kind.data(), static_cast<int>(r.kind.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, r.note.data(), static_cast<int>(r.note.size()), SQLITE_STATIC);
    check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
}

sqlite3* filled_sqlite() {
  static sqlite3* db = [] {
    sqlite3* made = open_sqlite(":memory:");
    fill_sqlite(made);
    return made;
  }();
  return db;
}

// The probes of the lookups: every indexed value once, in a scattered order.
std::vector<std::string> probes() {
  std::vector<std::string> out;
  for (int i = 0; i < kind_count; i++) out.push_back(prefixed("k", (i * 7919) % kind_count));
  return out;
}

void insert_ours(benchmark::State& state) {
  for (auto _ : state) {
    table t(false);
    declare(t);
    fill(t);
    benchmark::DoNotOptimize(t.next_id);
  }
}

void insert_sqlite(benchmark::State& state) {
  for (auto _ : state) {
    sqlite3* db = open_sqlite(":memory:");
    fill_sqlite(db);
    sqlite3_close(db);
  }
}

void lookup_ours(benchmark::State& state) {
  table& t = filled_table();
  std::vector<str> values;
  for (const std::string& p : probes()) values.push_back(to_str(p));
  for (auto _ : state) {
    int64_t sum = 0;
    for (const str& v : values) sum += t.find(kind_column(), v);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

void lookup_sqlite(benchmark::State& state) {
  sqlite3* db = filled_sqlite();
  const std::vector<std::string> values = probes();
  sqlite3_stmt* find = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT min(id) FROM t WHERE kind = ?", -1, &find, nullptr), db);
  for (auto _ : state) {
    int64_t sum = 0;
    for (const std::string& v : values) {
      sqlite3_bind_text(find, 1, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
      if (sqlite3_step(find) == SQLITE_ROW) sum += sqlite3_column_int(find, 0);
      sqlite3_reset(find);
    }
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_finalize(find);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

void walk_ours(benchmark::State& state) {
  table& t = filled_table();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t id = t.first(); id != 0; id = t.next(id)) sum += t.get(id, name_column()).length();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * row_count);
}

void walk_sqlite(benchmark::State& state) {
  sqlite3* db = filled_sqlite();
  sqlite3_stmt* walk = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT name FROM t ORDER BY id", -1, &walk, nullptr), db);
  for (auto _ : state) {
    int64_t sum = 0;
    while (sqlite3_step(walk) == SQLITE_ROW) {
      sqlite3_column_text(walk, 0);
      sum += sqlite3_column_bytes(walk, 0);
    }
    sqlite3_reset(walk);
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_finalize(walk);
  state.SetItemsProcessed(state.iterations() * row_count);
}

// The loading benchmarks share one scratch directory holding our table's row
// files and SQLite's database file with the same rows; it goes at exit.
std::string& scratch() {
  static std::string* dir = new std::string();
  return *dir;
}

void remove_scratch() {
  if (scratch().empty()) return;
  const std::string command = "rm -rf '" + scratch() + "'";
  if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", scratch().c_str());
}

const std::string& disk_data() {
  static const std::string* dir = [] {
    char pattern[] = "/tmp/table_bench_XXXXXX";
    if (!mkdtemp(pattern)) abort();
    scratch() = pattern;
    atexit(remove_scratch);
    // Row files written plainly (no sync per file): this is set-up, not
    // the job measured.
    const std::string rows_dir = scratch() + "/rows";
    if (mkdir(rows_dir.c_str(), 0700) != 0) abort();
    table t(false);
    declare(t);
    fill(t);
    for (int32_t id = 1; id <= row_count; id++) {
      const table_row& row = t.peek_row(id);
      const str text = build_row_file(false, str(), t.columns, row.cells, t.encrypted);
      const std::string path = rows_dir + "/" + std::to_string(id) + ".xml";
      FILE* f = fopen(path.c_str(), "wb");
      if (!f || fwrite(text.c_str(), 1, static_cast<size_t>(text.length()), f) != static_cast<size_t>(text.length()))
        abort();
      fclose(f);
    }
    sqlite3* db = open_sqlite((scratch() + "/rows.db").c_str());
    fill_sqlite(db);
    sqlite3_close(db);
    return new std::string(scratch());
  }();
  return *dir;
}

void load_ours(benchmark::State& state) {
  const str name = to_str(disk_data() + "/rows");
  for (auto _ : state) {
    table t;
    declare(t);
    t.load(name);
    if (t.peek_row(row_count).cells.empty()) abort();
  }
  state.SetItemsProcessed(state.iterations() * row_count);
}

void load_sqlite(benchmark::State& state) {
  const std::string path = disk_data() + "/rows.db";
  for (auto _ : state) {
    sqlite3* db = open_sqlite(path.c_str());
    sqlite3_stmt* all = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT id, name, kind, note FROM t", -1, &all, nullptr), db);
    std::vector<std::pair<int32_t, row_text>> loaded;
    loaded.reserve(row_count);
    while (sqlite3_step(all) == SQLITE_ROW) {
      auto text = [&](int column) {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(all, column));
        return std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(all, column)));
      };
      loaded.push_back({sqlite3_column_int(all, 0), {text(1), text(2), text(3)}});
    }
    sqlite3_finalize(all);
    sqlite3_close(db);
    if (loaded.size() != static_cast<size_t>(row_count)) abort();
  }
  state.SetItemsProcessed(state.iterations() * row_count);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("insert/ours", insert_ours)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("insert/sqlite", insert_sqlite)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("lookup/ours", lookup_ours)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("lookup/sqlite", lookup_sqlite)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("walk/ours", walk_ours)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("walk/sqlite", walk_sqlite)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("load/ours", load_ours)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("load/sqlite", load_sqlite)->Unit(benchmark::kMillisecond);
  // The shared tables are built first, as a loaded table is at start:
  // built after the insert runs, they would get the memory those runs
  // freed, scattered, and the walks would measure that scatter.
  filled_table();
  filled_sqlite();
  {
    // One insert run of each beforehand, so that neither pays for taking
    // fresh memory from the system inside the measured runs.
    table warm(false);
    declare(warm);
    fill(warm);
    sqlite3* db = open_sqlite(":memory:");
    fill_sqlite(db);
    sqlite3_close(db);
  }
  return run_with_suffix_ratios(argc, argv, "ours", "sqlite");
}
