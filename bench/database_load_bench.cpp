// The database load at start for 100,000 accounts (100 domains of 1,000
// extensions, each with its alias, its settings row with an encrypted
// mailbox PIN, and a registration for every other account; scale it with
// TELLMAR_BENCH_DOMAINS and TELLMAR_BENCH_ACCOUNTS). "load/ours" is the
// whole load_database: settings, every table, the corruption test over the
// decrypted PINs, the consistency check and the runtime rebuild.
// "load/sqlite" reads the same rows from one SQLite file into memory, as the
// reference for the ratio. A load that does not bring back every row
// written stops the run with an error and the program with status 1.
//
// The data are made once in /tmp/tellmar_database_load_bench_<D>x<A> and
// kept for later runs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "app/hooks.h"
#include "bench/account_fixture.h"
#include "bench/bench_ratio.h"
#include "bench/table_files.h"
#include "db/data/database_load.h"
#include "db/schema/tables.h"

namespace {

const bench_accounts::shape fixture = {bench_tables::env_count("TELLMAR_BENCH_DOMAINS", 100),
                                       bench_tables::env_count("TELLMAR_BENCH_ACCOUNTS", 1000)};

std::string scratch() {
  return "/tmp/tellmar_database_load_bench_" + std::to_string(fixture.domains) + "x" +
         std::to_string(fixture.accounts_per_domain);
}

void load_ours(benchmark::State& state) {
  bench_tables::enter(scratch());
  for (auto _ : state) load_database();
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["accounts"] = static_cast<double>(users.size());
  state.counters["extensions"] = static_cast<double>(extensions.size());
  state.counters["registrations"] = static_cast<double>(registrations.size());
  bench_accounts::loaded_whole(state, fixture);
}

void load_sqlite(benchmark::State& state) {
  const std::string path = scratch() + "/accounts.db";
  for (auto _ : state) bench_accounts::read_sqlite_accounts(path);
}

}  // namespace

int main(int argc, char** argv) {
  install_hooks();  // the load runs as in the program
  bench_accounts::write_accounts(scratch(), fixture);
  bench_accounts::write_sqlite_accounts(scratch() + "/accounts.db", fixture);
  benchmark::RegisterBenchmark("load/ours", load_ours)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("load/sqlite", load_sqlite)->Unit(benchmark::kMillisecond);
  return run_with_suffix_ratios(argc, argv, "ours", "sqlite");
}
