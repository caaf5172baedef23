// Result sets against the standard containers holding the same 100,000 ids:
// std::set<int32_t> (ordered, one node per id) and a sorted std::vector.
// Building the set in shuffled and in ascending order, then walking it,
// testing ids and intersecting two sets built in shuffled order (so that no
// container gets its nodes laid out in id order for free), for dense ids (table rows 1..n with gaps)
// and sparse ids (spread over ten million). Prints the time ratios at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "db/resultset.h"

namespace {

constexpr int id_count = 100000;

struct id_data {
  std::vector<int32_t> shuffled;  // the ids in random order
  std::vector<int32_t> sorted;
  std::vector<int32_t> other;     // a second set, sorted, for intersections
  std::vector<int32_t> other_shuffled;
  std::vector<int32_t> probes;    // ids to test, about half present
};

id_data make_data(int32_t range) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int32_t> pick(1, range);
  auto draw = [&] {
    std::set<int32_t> s;
    while (static_cast<int>(s.size()) < id_count) s.insert(pick(rng));
    return std::vector<int32_t>(s.begin(), s.end());
  };
  id_data d;
  d.sorted = draw();
  d.other = draw();
  d.shuffled = d.sorted;
  std::shuffle(d.shuffled.begin(), d.shuffled.end(), rng);
  d.other_shuffled = d.other;
  std::shuffle(d.other_shuffled.begin(), d.other_shuffled.end(), rng);
  for (int i = 0; i < id_count; ++i)
    d.probes.push_back(i % 2 ? d.shuffled[static_cast<size_t>(i)] : pick(rng));
  return d;
}

const id_data& dense() {
  static const id_data d = make_data(id_count * 5 / 4);
  return d;
}
const id_data& sparse() {
  static const id_data d = make_data(10000000);
  return d;
}

resultset to_resultset(const std::vector<int32_t>& ids) {
  resultset r;
  for (int32_t id : ids) r.push_back(id);
  return r;
}

// Building.
void push_shuffled_resultset(benchmark::State& state, const id_data* d) {
  for (auto _ : state) {
    resultset r;
    for (int32_t id : d->shuffled) r.push_back(id);
    benchmark::DoNotOptimize(r.size());
  }
}
void push_shuffled_std_set(benchmark::State& state, const id_data* d) {
  for (auto _ : state) {
    std::set<int32_t> s;
    for (int32_t id : d->shuffled) s.insert(id);
    benchmark::DoNotOptimize(s.size());
  }
}
void push_shuffled_sorted_vector(benchmark::State& state, const id_data* d) {
  for (auto _ : state) {
    std::vector<int32_t> v(d->shuffled.begin(), d->shuffled.end());
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    benchmark::DoNotOptimize(v.size());
  }
}
void push_ascending_resultset(benchmark::State& state, const id_data* d) {
  for (auto _ : state) {
    resultset r;
    for (int32_t id : d->sorted) r.push_back(id);
    benchmark::DoNotOptimize(r.size());
  }
}
void push_ascending_std_set(benchmark::State& state, const id_data* d) {
  for (auto _ : state) {
    std::set<int32_t> s;
    for (int32_t id : d->sorted) s.insert(s.end(), id);
    benchmark::DoNotOptimize(s.size());
  }
}
void push_ascending_sorted_vector(benchmark::State& state, const id_data* d) {
  for (auto _ : state) {
    std::vector<int32_t> v;
    for (int32_t id : d->sorted)
      if (v.empty() || v.back() < id) v.push_back(id);
    benchmark::DoNotOptimize(v.size());
  }
}

// Walking.
void walk_resultset(benchmark::State& state, const id_data* d) {
  const resultset r = to_resultset(d->shuffled);
  for (auto _ : state) {
    int64_t sum = 0;
    for (resultset::const_iterator it = r.cbegin(); it != r.cend(); ++it) sum += *it;
    benchmark::DoNotOptimize(sum);
  }
}
void walk_std_set(benchmark::State& state, const id_data* d) {
  const std::set<int32_t> s(d->shuffled.begin(), d->shuffled.end());
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t id : s) sum += id;
    benchmark::DoNotOptimize(sum);
  }
}
void walk_sorted_vector(benchmark::State& state, const id_data* d) {
  const std::vector<int32_t> v = d->sorted;
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t id : v) sum += id;
    benchmark::DoNotOptimize(sum);
  }
}

// Testing ids.
void contains_resultset(benchmark::State& state, const id_data* d) {
  const resultset r = to_resultset(d->shuffled);
  for (auto _ : state) {
    int n = 0;
    for (int32_t id : d->probes) n += r.contains(id);
    benchmark::DoNotOptimize(n);
  }
}
void contains_std_set(benchmark::State& state, const id_data* d) {
  const std::set<int32_t> s(d->shuffled.begin(), d->shuffled.end());
  for (auto _ : state) {
    int n = 0;
    for (int32_t id : d->probes) n += s.count(id) != 0;
    benchmark::DoNotOptimize(n);
  }
}
void contains_sorted_vector(benchmark::State& state, const id_data* d) {
  const std::vector<int32_t> v = d->sorted;
  for (auto _ : state) {
    int n = 0;
    for (int32_t id : d->probes) n += std::binary_search(v.begin(), v.end(), id);
    benchmark::DoNotOptimize(n);
  }
}

// Intersecting two sets of 100,000 ids.
void intersect_resultset(benchmark::State& state, const id_data* d) {
  const resultset a = to_resultset(d->shuffled);
  const resultset b = to_resultset(d->other_shuffled);
  for (auto _ : state) {
    resultset r = resultset::intersect(a, b);
    benchmark::DoNotOptimize(r.size());
  }
}
void intersect_std_set(benchmark::State& state, const id_data* d) {
  const std::set<int32_t> a(d->shuffled.begin(), d->shuffled.end());
  const std::set<int32_t> b(d->other_shuffled.begin(), d->other_shuffled.end());
  for (auto _ : state) {
    std::set<int32_t> r;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(r, r.end()));
    benchmark::DoNotOptimize(r.size());
  }
}
void intersect_sorted_vector(benchmark::State& state, const id_data* d) {
  const std::vector<int32_t> a = d->sorted;
  const std::vector<int32_t> b = d->other;
  for (auto _ : state) {
    std::vector<int32_t> r;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(r));
    benchmark::DoNotOptimize(r.size());
  }
}

using bench_fn = void (*)(benchmark::State&, const id_data*);

struct bench_group {
  const char* name;
  bench_fn ours;
  bench_fn std_set;
  bench_fn sorted_vector;
};

const bench_group groups[] = {
    {"push_back_shuffled", push_shuffled_resultset, push_shuffled_std_set,
     push_shuffled_sorted_vector},
    {"push_back_ascending", push_ascending_resultset, push_ascending_std_set,
     push_ascending_sorted_vector},
    {"walk", walk_resultset, walk_std_set, walk_sorted_vector},
    {"contains", contains_resultset, contains_std_set, contains_sorted_vector},
    {"intersect", intersect_resultset, intersect_std_set, intersect_sorted_vector},
};

}  // namespace

int main(int argc, char** argv) {
  struct spread {
    const char* name;
    const id_data* data;
  };
  const spread spreads[] = {{"dense", &dense()}, {"sparse", &sparse()}};
  for (const bench_group& g : groups) {
    for (const spread& s : spreads) {
      const std::string base = std::string(g.name) + "_" + s.name;
      benchmark::RegisterBenchmark((base + "/resultset").c_str(), g.ours, s.data);
      benchmark::RegisterBenchmark((base + "/std_set").c_str(), g.std_set, s.data);
      benchmark::RegisterBenchmark((base + "/sorted_vector").c_str(), g.sorted_vector, s.data);
    }
  }
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios(reporter.pairs_by_suffix("resultset", "std_set"));
  reporter.print_ratios(reporter.pairs_by_suffix("resultset", "sorted_vector"));
  benchmark::Shutdown();
  return 0;
}
