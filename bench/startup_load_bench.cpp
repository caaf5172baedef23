// The data side of a start with a large database: the capture of old
// permission settings that start-up runs before the load, the whole
// load_database (settings file, every table, the checks and the rebuild)
// and the permission migration step that start-up runs later. 1,000
// domains of 1,000 extensions each (set TELLMAR_BENCH_DOMAINS and
// TELLMAR_BENCH_ACCOUNTS to scale it), each account with the rows a real
// installation has (alias, settings row, a registration for every other
// one). The reference is SQLite reading the same rows from one database
// file into memory. One untimed start comes first, so the timed ones are
// warm starts. Reports the time and the peak resident memory of the
// process after our start, and prints the ratio. A start that does not
// bring back every row written stops the run with an error and the
// program with status 1.
//
// The database is made once in /tmp/tellmar_startup_load_bench_<D>x<A> and
// kept for later runs: a million accounts are a few million row files.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "app/hooks.h"
#include "bench/account_fixture.h"
#include "bench/bench_ratio.h"
#include "bench/table_files.h"
#include "db/data/database_load.h"
#include "db/data/permission_migration.h"
#include "db/schema/tables.h"

namespace {

const bench_accounts::shape fixture = {bench_tables::env_count("TELLMAR_BENCH_DOMAINS", 1000),
                                       bench_tables::env_count("TELLMAR_BENCH_ACCOUNTS", 1000)};

std::string scratch() {
  return "/tmp/tellmar_startup_load_bench_" + std::to_string(fixture.domains) + "x" +
         std::to_string(fixture.accounts_per_domain);
}

void start_ours(benchmark::State& state) {
  bench_tables::enter(scratch());
  // The previous start of the installation, untimed: what the timed starts
  // find on disk is what such a start leaves, and its files are in memory.
  capture_legacy_permissions();
  load_database();
  migrate_permissions_to_groups();
  for (auto _ : state) {
    capture_legacy_permissions();
    load_database();
    migrate_permissions_to_groups();
  }
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["accounts"] = static_cast<double>(users.size());
  bench_accounts::loaded_whole(state, fixture);
}

void start_sqlite(benchmark::State& state) {
  const std::string path = scratch() + "/accounts.db";
  for (auto _ : state) bench_accounts::read_sqlite_accounts(path);
}

}  // namespace

int main(int argc, char** argv) {
  install_hooks();  // the load runs as in the program
  bench_accounts::write_accounts(scratch(), fixture);
  bench_accounts::write_sqlite_accounts(scratch() + "/accounts.db", fixture);
  benchmark::RegisterBenchmark("start/ours", start_ours)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("start/sqlite", start_sqlite)->Unit(benchmark::kMillisecond);
  return run_with_suffix_ratios(argc, argv, "ours", "sqlite");
}
