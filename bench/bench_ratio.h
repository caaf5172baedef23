// The ratio report of the benchmark programs: each program runs our code
// beside the best library doing the same job and prints, after Google
// Benchmark's table, how many times the reference's time ours takes.
//
// main makes one ratio_reporter, runs the benchmarks with it, then names the
// pairs to compare. Single-threaded; benchmark programs only.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Keeps the CPU time per iteration of every run for the ratios (CPU time: the
// wall clock suffers more from other load on the machine).
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        times[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }

  // "ours / reference = 1.23" for each pair of names that both ran.
  void print_ratios(const std::vector<std::pair<std::string, std::string>>& pairs) const {
    for (const auto& [ours, reference] : pairs) {
      auto a = times.find(ours);
      auto b = times.find(reference);
      if (a == times.end() || b == times.end() || b->second <= 0) continue;
      std::printf("%s / %s = %.2f\n", ours.c_str(), reference.c_str(), a->second / b->second);
    }
  }

  // The pairs "<base>/<ours>" and "<base>/<reference>" for every base that ran with ours.
  std::vector<std::pair<std::string, std::string>> pairs_by_suffix(
      const std::string& ours, const std::string& reference) const {
    std::vector<std::pair<std::string, std::string>> out;
    const std::string tail = "/" + ours;
    for (const auto& entry : times) {
      const std::string& name = entry.first;
      if (name.size() <= tail.size() ||
          name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        continue;
      out.emplace_back(name, name.substr(0, name.size() - tail.size()) + "/" + reference);
    }
    return out;
  }
};

// Runs the benchmarks the command line selects, then prints the ratios of the
// pairs; the body of most benchmark programs' main.
inline int run_with_ratios(int argc, char** argv,
                           const std::vector<std::pair<std::string, std::string>>& pairs) {
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios(pairs);
  benchmark::Shutdown();
  return 0;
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
  return 0;
}
