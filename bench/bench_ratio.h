// The ratio report of the benchmark programs: each program runs our code
// beside the best library doing the same job and prints, after Google
// Benchmark's table, how many times the reference's time ours takes.
//
// main makes one ratio_reporter, runs the benchmarks with it, then names the
// pairs to compare. With --benchmark_repetitions each side's time is the
// median of its repetitions. Single-threaded; benchmark programs only.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_pairs.h"

using bench_ratio::ratio_pair;

// Keeps the CPU time per iteration of every run for the ratios (CPU time: the
// wall clock suffers more from other load on the machine), in seconds so
// that runs shown in different units compare.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  bench_ratio::time_table times;
  bool any_error = false;  // a run stopped with SkipWithError

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) {
        any_error = true;
        continue;
      }
      if (r.iterations <= 0) continue;
      const double seconds = r.cpu_accumulated_time / static_cast<double>(r.iterations);
      if (r.run_type == Run::RT_Iteration)
        times.add_sample(r.benchmark_name(), seconds);
      else if (r.aggregate_name == "median")
        times.add_median(r.benchmark_name(), seconds);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // "ours / reference = 1.23" for each pair of names that both ran.
  void print_ratios(const std::vector<ratio_pair>& pairs) const {
    for (const ratio_pair& pair : pairs) {
      const std::string line = times.ratio_line(pair);
      if (!line.empty()) std::printf("%s\n", line.c_str());
    }
  }

  // The pairs "<base>/<ours>" and "<base>/<reference>" for every base that ran with ours.
  std::vector<ratio_pair> pairs_by_suffix(const std::string& ours, const std::string& reference) const {
    return times.pairs_by_suffix(ours, reference);
  }
};

// Runs the benchmarks the command line selects, then prints the ratios of the
// pairs; the body of most benchmark programs' main. Non-zero when a run
// stopped with an error.
inline int run_with_ratios(int argc, char** argv, const std::vector<ratio_pair>& pairs) {
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios(pairs);
  benchmark::Shutdown();
  return reporter.any_error ? 1 : 0;
}

// The same for programs whose pairs are named "<name>/<ours>" and
// "<name>/<reference>": the pairs are found among the benchmarks that ran.
inline int run_with_suffix_ratios(int argc, char** argv, const std::string& ours,
                                  const std::string& reference) {
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios(reporter.pairs_by_suffix(ours, reference));
  benchmark::Shutdown();
  return reporter.any_error ? 1 : 0;
}
