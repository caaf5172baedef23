// Dial-string patterns as routing meets them: an agent list matched against
// every extension of a domain (prefix runs, fixed-length "?", classes) and
// a caller number against a caller-ID rule. The reference is libc's
// fnmatch(3), which reads "*", "?" and "[a-b]" the same way on these
// patterns; "%" and "$" have no counterpart there and are measured alone.
#include <benchmark/benchmark.h>
#include <fnmatch.h>

#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "pbx/pattern_match.h"

namespace {

// Extensions 100..1099 of a domain, as both kinds of text.
struct names {
  std::vector<str> ours;
  std::vector<std::string> c;
  names() {
    for (int i = 100; i < 1100; ++i) {
      const std::string s = std::to_string(i);
      c.push_back(s);
      ours.emplace_back(s.data(), static_cast<int32_t>(s.size()));
    }
  }
};

const names& extensions() {
  static const names n;
  return n;
}

void ours(benchmark::State& state, const char* pattern) {
  const str p(pattern);
  const names& n = extensions();
  for (auto _ : state) {
    int hits = 0;
    for (const str& s : n.ours) hits += pattern_match(s, p);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n.ours.size()));
}

void libc(benchmark::State& state, const char* pattern) {
  const names& n = extensions();
  for (auto _ : state) {
    int hits = 0;
    for (const std::string& s : n.c) hits += fnmatch(pattern, s.c_str(), 0) == 0;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n.c.size()));
}

void ours_number(benchmark::State& state, const char* subject, const char* pattern) {
  const str s(subject);
  const str p(pattern);
  for (auto _ : state) benchmark::DoNotOptimize(pattern_match(s, p));
}

void libc_number(benchmark::State& state, const char* subject, const char* pattern) {
  for (auto _ : state) benchmark::DoNotOptimize(fnmatch(pattern, subject, 0));
}

BENCHMARK_CAPTURE(ours, agents_prefix_ours, "4*")->Name("agents_prefix/ours");
BENCHMARK_CAPTURE(libc, agents_prefix_fnmatch, "4*")->Name("agents_prefix/fnmatch");
BENCHMARK_CAPTURE(ours, agents_fixed_ours, "1??")->Name("agents_fixed/ours");
BENCHMARK_CAPTURE(libc, agents_fixed_fnmatch, "1??")->Name("agents_fixed/fnmatch");
BENCHMARK_CAPTURE(ours, agents_class_ours, "[1-3][0-9]5")->Name("agents_class/ours");
BENCHMARK_CAPTURE(libc, agents_class_fnmatch, "[1-3][0-9]5")->Name("agents_class/fnmatch");
BENCHMARK_CAPTURE(ours, agents_two_runs_ours, "*0*1")->Name("agents_two_runs/ours");
BENCHMARK_CAPTURE(libc, agents_two_runs_fnmatch, "*0*1")->Name("agents_two_runs/fnmatch");
BENCHMARK_CAPTURE(ours_number, caller_rule_ours, "+4930123456789", "+4930*")->Name("caller_rule/ours");
BENCHMARK_CAPTURE(libc_number, caller_rule_fnmatch, "+4930123456789", "+4930*")->Name("caller_rule/fnmatch");
BENCHMARK_CAPTURE(ours_number, caller_dialable_run, "+4930123456789", "+49%9")->Name("caller_dialable_run");

}  // namespace

int main(int argc, char** argv) { return run_with_suffix_ratios(argc, argv, "ours", "fnmatch"); }
