// The bookkeeping behind the ratio report of the benchmark programs, kept
// apart from Google Benchmark so that it can be tested on its own: the base
// name of a run (its name without the run options Google Benchmark appends),
// the median of repeated runs, and the pairing of "<base>/<ours>" with
// "<base>/<reference>".
//
// Header-only, for the benchmark programs and their test; single-threaded.
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench_ratio {

// One pair to compare and, when given, one line on what both sides do.
struct ratio_pair {
  std::string ours;
  std::string reference;
  std::string label = {};
};

namespace detail {

inline bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A last name component that only states how the run was made.
inline bool is_run_option(const std::string& part) {
  static const char* const flags[] = {"real_time", "manual_time", "process_time"};
  for (const char* flag : flags)
    if (part == flag) return true;
  static const char* const keyed[] = {"iterations:", "repeats:", "min_time:", "min_warmup_time:",
                                      "threads:"};
  for (const char* key : keyed) {
    const std::string prefix(key);
    if (part.size() > prefix.size() && part.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

}  // namespace detail

// The name without the aggregate suffix ("_median", "_mean", "_stddev",
// "_cv") and without trailing run options ("/iterations:2", "/repeats:5",
// "/real_time", "/min_time:0.5", "/threads:1" ...); the arguments stay.
inline std::string base_name(std::string name) {
  for (const char* aggregate : {"_median", "_mean", "_stddev", "_cv"}) {
    if (detail::ends_with(name, aggregate)) {
      name.resize(name.size() - std::string(aggregate).size());
      break;
    }
  }
  for (;;) {
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos || !detail::is_run_option(name.substr(slash + 1))) break;
    name.resize(slash);
  }
  return name;
}

// The middle value, or the mean of the two middle values; 0 when empty.
inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The times of the runs by base name: every repetition's, and the median
// Google Benchmark computed when only aggregates were reported.
class time_table {
 public:
  void add_sample(const std::string& name, double seconds) { samples_[base_name(name)].push_back(seconds); }
  void add_median(const std::string& name, double seconds) { medians_[base_name(name)] = seconds; }

  // The median of the repetitions of the run; false when it did not run.
  bool time_of(const std::string& name, double& seconds, size_t& runs) const {
    const std::string base = base_name(name);
    auto s = samples_.find(base);
    if (s != samples_.end() && !s->second.empty()) {
      seconds = median(s->second);
      runs = s->second.size();
      return true;
    }
    auto m = medians_.find(base);
    if (m == medians_.end()) return false;
    seconds = m->second;
    runs = 0;  // the count is not known from an aggregate
    return true;
  }

  // The pairs "<base>/<ours>" and "<base>/<reference>" for every base that
  // ran with ours, in name order.
  std::vector<ratio_pair> pairs_by_suffix(const std::string& ours, const std::string& reference) const {
    std::vector<ratio_pair> out;
    const std::string tail = "/" + ours;
    for (const std::string& name : names()) {
      if (name.size() <= tail.size() || !detail::ends_with(name, tail)) continue;
      out.push_back({name, name.substr(0, name.size() - tail.size()) + "/" + reference});
    }
    return out;
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : samples_) out.push_back(entry.first);
    for (const auto& entry : medians_)
      if (samples_.count(entry.first) == 0) out.push_back(entry.first);
    std::sort(out.begin(), out.end());
    return out;
  }

  // "ours / reference = 1.23 (median of 5) label" for a pair whose two
  // sides both ran; empty otherwise.
  std::string ratio_line(const ratio_pair& pair) const {
    double a = 0, b = 0;
    size_t runs_a = 0, runs_b = 0;
    if (!time_of(pair.ours, a, runs_a) || !time_of(pair.reference, b, runs_b) || b <= 0) return {};
    char number[64];
    std::snprintf(number, sizeof number, "%.2f", a / b);
    std::string line = base_name(pair.ours) + " / " + base_name(pair.reference) + " = " + number;
    const size_t runs = std::min(runs_a, runs_b);
    if (runs > 1) line += " (median of " + std::to_string(runs) + ")";
    if (!pair.label.empty()) line += "  [" + pair.label + "]";
    return line;
  }

 private:
  std::map<std::string, std::vector<double>> samples_;
  std::map<std::string, double> medians_;
};

}  // namespace bench_ratio
