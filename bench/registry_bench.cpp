// Reading system settings, each way beside a reference doing the same job:
// by index against a std::vector of the values, and by name (the registry's
// lookup is case-blind) against a std::unordered_map with a case-blind hash
// and comparison, both for the value and for the index alone. Every read
// returns a copy of the value, as ctrl_read_registry does.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_ratio.h"
#include "db/settings/registry.h"
#include "foundation/str.h"

namespace {

// Every setting but the codec list, which is rebuilt on each read.
std::vector<int> plain_indexes() {
  std::vector<int> out;
  for (int i = 0; i < registry_size; i++)
    if (i != reg_codec_preference) out.push_back(i);
  return out;
}

// Setting names are ASCII: folding needs no locale.
inline unsigned char fold(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

struct case_blind_hash {
  size_t operator()(const std::string& s) const {
    size_t h = 14695981039346656037ull;  // FNV-1a over the folded bytes
    for (char c : s) h = (h ^ fold(c)) * 1099511628211ull;
    return h;
  }
};

struct case_blind_equal {
  bool operator()(const std::string& a, const std::string& b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (fold(a[i]) != fold(b[i])) return false;
    return true;
  }
};

struct reference_store {
  std::vector<std::string> values;  // by index, as the registry keeps them
  std::unordered_map<std::string, int, case_blind_hash, case_blind_equal> index_of;
  std::vector<std::string> names;  // the names asked for, in index order
  reference_store() : values(registry_size) {
    for (int i : plain_indexes()) {
      const str name = get_registry_name(i);
      const str value = read_registry_unchecked(i);
      const std::string key(name.data(), static_cast<size_t>(name.length()));
      values[static_cast<size_t>(i)] = std::string(value.data(), static_cast<size_t>(value.length()));
      index_of[key] = i;
      names.push_back(key);
    }
  }
};

const reference_store& reference() {
  static const reference_store r;
  return r;
}

void by_index_registry(benchmark::State& state) {
  const std::vector<int> indexes = plain_indexes();
  size_t k = 0;
  for (auto _ : state) {
    str value = ctrl_read_registry(indexes[k]);
    benchmark::DoNotOptimize(value);
    if (++k == indexes.size()) k = 0;
  }
}

void by_index_vector(benchmark::State& state) {
  const reference_store& r = reference();
  const std::vector<int> indexes = plain_indexes();
  size_t k = 0;
  for (auto _ : state) {
    std::string value = r.values[static_cast<size_t>(indexes[k])];
    benchmark::DoNotOptimize(value);
    if (++k == indexes.size()) k = 0;
  }
}

void by_name_registry(benchmark::State& state) {
  std::vector<str> names;
  for (int i : plain_indexes()) names.push_back(get_registry_name(i));
  size_t k = 0;
  for (auto _ : state) {
    str value = ctrl_read_registry(find_registry_index(names[k]));
    benchmark::DoNotOptimize(value);
    if (++k == names.size()) k = 0;
  }
}

void by_name_unordered_map(benchmark::State& state) {
  const reference_store& r = reference();
  size_t k = 0;
  for (auto _ : state) {
    auto it = r.index_of.find(r.names[k]);
    std::string value = r.values[static_cast<size_t>(it->second)];
    benchmark::DoNotOptimize(value);
    if (++k == r.names.size()) k = 0;
  }
}

void find_index_registry(benchmark::State& state) {
  std::vector<str> names;
  for (int i : plain_indexes()) names.push_back(get_registry_name(i));
  size_t k = 0;
  for (auto _ : state) {
    int index = find_registry_index(names[k]);
    benchmark::DoNotOptimize(index);
    if (++k == names.size()) k = 0;
  }
}

void find_index_unordered_map(benchmark::State& state) {
  const reference_store& r = reference();
  size_t k = 0;
  for (auto _ : state) {
    int index = r.index_of.find(r.names[k])->second;
    benchmark::DoNotOptimize(index);
    if (++k == r.names.size()) k = 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("read_by_index/registry", by_index_registry);
  benchmark::RegisterBenchmark("read_by_index/vector", by_index_vector);
  benchmark::RegisterBenchmark("read_by_name/registry", by_name_registry);
  benchmark::RegisterBenchmark("read_by_name/unordered_map", by_name_unordered_map);
  benchmark::RegisterBenchmark("find_index/registry", find_index_registry);
  benchmark::RegisterBenchmark("find_index/unordered_map", find_index_unordered_map);
  return run_with_ratios(
      argc, argv,
      {{"read_by_index/registry", "read_by_index/vector", "copy of the value at an index"},
       {"read_by_name/registry", "read_by_name/unordered_map",
        "case-blind lookup of a name, then a copy of its value"},
       {"find_index/registry", "find_index/unordered_map", "case-blind lookup of a name to its index"}});
}
