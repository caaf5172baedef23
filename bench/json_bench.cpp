// Reading and writing a JSON document of about 100 KB (a REST-style list of
// records with strings, escapes, numbers and nested objects), beside
// nlohmann/json when its header is installed. Prints time ratios at the end:
// ours divided by the reference, below 1 is faster.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_ratio.h"
#include "foundation/json.h"

#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
#define HAVE_NLOHMANN 1
#endif

namespace {

const std::string& document() {
  static const std::string doc = [] {
    std::string s = "{\"count\":0,\"records\":[";
    for (int i = 0; s.size() < 100 * 1024; i++) {
      if (i) s += ",";
      std::string n = std::to_string(i);
      s += "{\"id\":" + n + ",\"name\":\"user " + n + "\",\"email\":\"u" + n +
           "@example.com\",\"active\":" + (i % 3 ? "true" : "false") + ",\"score\":" + n +
           ".5,\"tags\":[\"sales\",\"support\",\"night\"],\"note\":\"line\\nwith \\\"quotes\\\" "
           "and caf\\u00e9 \\ud83d\\ude00\",\"address\":{\"street\":\"Main Street " +
           n + "\",\"zip\":\"" + std::to_string(10000 + i) + "\",\"geo\":[52.52,13.405]},\"x\":null}";
    }
    s += "]}";
    return s;
  }();
  return doc;
}

void ours_parse(benchmark::State& state) {
  str text(document().data(), static_cast<int32_t>(document().size()));
  for (auto _ : state) {
    json_value v(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(document().size()));
}
BENCHMARK(ours_parse);

void ours_write(benchmark::State& state) {
  json_value v(str(document().data(), static_cast<int32_t>(document().size())));
  for (auto _ : state) {
    str out = v.to_string();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(document().size()));
}
BENCHMARK(ours_write);

#ifdef HAVE_NLOHMANN
void nlohmann_parse(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    nlohmann::json v = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(document().size()));
}
BENCHMARK(nlohmann_parse);

void nlohmann_write(benchmark::State& state) {
  nlohmann::json v = nlohmann::json::parse(document());
  for (auto _ : state) {
    std::string out = v.dump();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(document().size()));
}
BENCHMARK(nlohmann_write);
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("document: %zu bytes\n", document().size());
#ifdef HAVE_NLOHMANN
  reporter.print_ratios({{"ours_parse", "nlohmann_parse"}, {"ours_write", "nlohmann_write"}});
#else
  std::printf("nlohmann/json not installed: absolute figures only\n");
#endif
  benchmark::Shutdown();
  return 0;
}
