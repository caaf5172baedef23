// Domain backup of a 1,000-account domain: export_domain (document and
// archive built in memory) and import_domain (archive read, checked and
// written into a fresh domain, every row saved to its file as in service).
// The domain holds 800 extensions with two names each, 100 hunt groups,
// 100 ACDs with a prompt file, one voicemail message with its file per ten
// extensions, a group with every extension as member and a dial plan.
//
// No outside program does this job on these tables and this document, so
// there is no reference to print a ratio against; the times stand alone.
// The tables live in a fresh directory under /tmp, removed at the end.
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/hooks.h"
#include "db/data/domain_export.h"
#include "db/data/domain_import.h"
#include "db/schema/catalogue.h"
#include "db/schema/tables.h"
#include "foundation/file_util.h"
#include "system/failover_standin.h"

namespace {

char work_dir[] = "/tmp/tellmar_domain_export_bench_XXXXXX";

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

str text(const std::string& s) { return str(s.data(), static_cast<int32_t>(s.size())); }

int32_t add(table& t, std::initializer_list<std::pair<const char*, std::string>> cells) {
  int32_t id = t.create_row(false);
  for (const auto& [column, value] : cells) t.set(id, str(column), text(value), false, false);
  t.save_row(id, false);
  return id;
}

int32_t source_domain = 0;
int domain_serial = 0;

void build_domain() {
  source_domain = add(domains, {{"name", "bench.example"}});
  const std::string d = std::to_string(source_domain);
  add(domain_alias, {{"domain", d}, {"name", "bench.example"}});
  int32_t trunk = add(trunks, {{"name", "carrier"}, {"domain", d}});
  int32_t plan = add(dial_plan, {{"name", "plan"}, {"domain", d}});
  add(dial_plan_entry,
      {{"id", std::to_string(plan)}, {"pattern", "9*"}, {"trunk", std::to_string(trunk)}});
  int32_t group = add(groups, {{"name", "all"}, {"domain", d}});
  const std::string prompt(16000, 'p'), voice(32000, 'v');
  for (int i = 0; i < 1000; ++i) {
    const char* type = i < 800 ? "extensions" : i < 900 ? "hunts" : "acds";
    table& rows = i < 800 ? extensions : i < 900 ? hunts : acds;
    int32_t type_row = add(rows, {{"display_name", "User " + std::to_string(i)}});
    int32_t account = add(users, {{"domain", d},
                                  {"type", type},
                                  {"id", std::to_string(type_row)},
                                  {"dial_plan", std::to_string(plan)}});
    const std::string a = std::to_string(account);
    int32_t primary = add(user_alias, {{"user", a},
                                       {"domain", d},
                                       {"name", std::to_string(1000 + i)},
                                       {"display", "User " + std::to_string(i)}});
    users.set(account, str("alias"), str::str_int(primary), true, false);
    if (i < 800) {
      add(user_alias, {{"user", a}, {"domain", d}, {"name", "user" + std::to_string(i)}});
      add(group_members, {{"ref", std::to_string(group)}, {"user", a}});
      if (i % 10 == 0) {
        int32_t m = add(messages, {{"user", a}, {"type", "vmail"}});
        std::string path = "recordings/msg" + std::to_string(m) + ".wav";
        messages.set(m, str("filename"), text(path), true, false);
        write_file(text(voice), text(path));
      }
    } else if (i >= 900) {
      std::string path = "recordings/acd-prompt" + std::to_string(i) + ".wav";
      acds.set(type_row, str("wavfile0"), text(path), true, false);
      write_file(text(prompt), text(path));
    }
  }
}

void set_up() {
  if (source_domain) return;
  install_hooks();
  set_failover_state(false, true);
  if (!mkdtemp(work_dir) || chdir(work_dir) != 0) abort();
  register_tables();
  build_domain();
}

str export_archive() {
  std::vector<str> chunks;
  export_domain(source_domain, chunks);
  str archive;
  for (const str& c : chunks) archive += c;
  return archive;
}

void BM_export_domain(benchmark::State& state) {
  set_up();
  int64_t bytes = 0;
  for (auto _ : state) {
    std::vector<str> chunks;
    export_domain(source_domain, chunks);
    for (const str& c : chunks) bytes += c.length();
    benchmark::DoNotOptimize(chunks.data());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_export_domain)->Unit(benchmark::kMillisecond);

void BM_import_domain(benchmark::State& state) {
  set_up();
  const str archive = export_archive();
  for (auto _ : state) {
    state.PauseTiming();
    int32_t target =
        add(domains, {{"name", "copy" + std::to_string(++domain_serial) + ".example"}});
    state.ResumeTiming();
    if (!import_domain(target, archive)) state.SkipWithError("import refused");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * archive.length());
}
BENCHMARK(BM_import_domain)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (source_domain) nftw(work_dir, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  return 0;
}
