// Reading system settings: by index, and by name through the case-blind name
// lookup, beside a std::unordered_map from name to value as the reference.
#include <benchmark/benchmark.h>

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

struct reference_store {
  std::unordered_map<std::string, std::string> values;
  std::vector<std::string> names;
  reference_store() {
    for (int i : plain_indexes()) {
      str name = get_registry_name(i);
      str value = read_registry_unchecked(i);
      std::string key(name.data(), static_cast<size_t>(name.length()));
      values[key] = std::string(value.data(), static_cast<size_t>(value.length()));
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

void find_index_only(benchmark::State& state) {
  std::vector<str> names;
  for (int i : plain_indexes()) names.push_back(get_registry_name(i));
  size_t k = 0;
  for (auto _ : state) {
    int index = find_registry_index(names[k]);
    benchmark::DoNotOptimize(index);
    if (++k == names.size()) k = 0;
  }
}

// The reference answers both: a name is what a caller without the index has.
void by_name_unordered_map(benchmark::State& state) {
  const reference_store& r = reference();
  size_t k = 0;
  for (auto _ : state) {
    auto it = r.values.find(r.names[k]);
    std::string value = it->second;
    benchmark::DoNotOptimize(value);
    if (++k == r.names.size()) k = 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("read_by_index/registry", by_index_registry);
  benchmark::RegisterBenchmark("read_by_name/registry", by_name_registry);
  benchmark::RegisterBenchmark("find_index/registry", find_index_only);
  benchmark::RegisterBenchmark("read_by_name/unordered_map", by_name_unordered_map);
  return run_with_ratios(argc, argv,
                         {{"read_by_index/registry", "read_by_name/unordered_map"},
                          {"read_by_name/registry", "read_by_name/unordered_map"}});
}
