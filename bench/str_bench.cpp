// str against std::string (copy, substring, append, search) and the pool's
// allocator against the C library's malloc and free. Runs with the pool's
// mutex live, as it is once the worker threads have started. Each pair is
// named X/str and X/std (or X/pool and X/libc); the ratio of the two times
// is printed at the end (below 1: str or the pool is faster). With the
// argument --unlocked the mutex stays off, as before start-up ends.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "foundation/mutex.h"
#include "foundation/str.h"

namespace {

std::string make_text(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s.push_back(static_cast<char>('a' + (i * 7) % 26));
  return s;
}

template <int N>
void copy_str(benchmark::State& state) {
  const std::string t = make_text(N);
  const str s(t.data(), N);
  for (auto _ : state) {
    str c(s);
    benchmark::DoNotOptimize(c.buffer);
  }
}
template <int N>
void copy_std(benchmark::State& state) {
  const std::string s = make_text(N);
  for (auto _ : state) {
    std::string c(s);
    benchmark::DoNotOptimize(c.data());
  }
}
BENCHMARK(copy_str<16>)->Name("copy16/str");
BENCHMARK(copy_std<16>)->Name("copy16/std");
BENCHMARK(copy_str<1000>)->Name("copy1000/str");
BENCHMARK(copy_std<1000>)->Name("copy1000/std");

void substr_str(benchmark::State& state) {
  const std::string t = make_text(1000);
  const str s(t.data(), 1000);
  int32_t i = 0;
  for (auto _ : state) {
    str part = s.substr(i, 40);
    benchmark::DoNotOptimize(part.buffer);
    i = (i + 13) % 900;
  }
}
void substr_std(benchmark::State& state) {
  const std::string s = make_text(1000);
  size_t i = 0;
  for (auto _ : state) {
    std::string part = s.substr(i, 40);
    benchmark::DoNotOptimize(part.data());
    i = (i + 13) % 900;
  }
}
BENCHMARK(substr_str)->Name("substr40/str");
BENCHMARK(substr_std)->Name("substr40/std");

void append_str(benchmark::State& state) {
  const str piece("0123456789");
  for (auto _ : state) {
    str s;
    for (int i = 0; i < 100; i++) s += piece;
    benchmark::DoNotOptimize(s.buffer);
  }
}
void append_std(benchmark::State& state) {
  const std::string piece("0123456789");
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < 100; i++) s += piece;
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(append_str)->Name("append100x10/str");
BENCHMARK(append_std)->Name("append100x10/std");

void find_str(benchmark::State& state) {
  const std::string t = make_text(2000) + "Content-Length";
  const str s(t.data(), static_cast<int32_t>(t.size()));
  const str needle("Content-Length");
  for (auto _ : state) benchmark::DoNotOptimize(s.find(needle));
}
void find_std(benchmark::State& state) {
  const std::string s = make_text(2000) + "Content-Length";
  const std::string needle("Content-Length");
  for (auto _ : state) benchmark::DoNotOptimize(s.find(needle));
}
BENCHMARK(find_str)->Name("find/str");
BENCHMARK(find_std)->Name("find/std");

// Field 3 of a blank-separated line: str shares, std::string copies.
void field_str(benchmark::State& state) {
  const str line("INVITE sip:bob@example.com SIP/2.0 extra words here");
  for (auto _ : state) {
    str f = line.field(2, ' ');
    benchmark::DoNotOptimize(f.buffer);
  }
}
void field_std(benchmark::State& state) {
  const std::string line("INVITE sip:bob@example.com SIP/2.0 extra words here");
  for (auto _ : state) {
    size_t a = line.find(' ');
    a = line.find(' ', a + 1) + 1;
    size_t b = line.find(' ', a);
    std::string f = line.substr(a, b - a);
    benchmark::DoNotOptimize(f.data());
  }
}
BENCHMARK(field_str)->Name("field/str");
BENCHMARK(field_std)->Name("field/std");

template <size_t N>
void malloc_pool(benchmark::State& state) {
  for (auto _ : state) {
    void* p = str::malloc(N);
    benchmark::DoNotOptimize(p);
    str::free(p);
  }
}
template <size_t N>
void malloc_libc(benchmark::State& state) {
  for (auto _ : state) {
    void* p = ::malloc(N);
    benchmark::DoNotOptimize(p);
    ::free(p);
  }
}
BENCHMARK(malloc_pool<24>)->Name("malloc24/pool");
BENCHMARK(malloc_libc<24>)->Name("malloc24/libc");
BENCHMARK(malloc_pool<1000>)->Name("malloc1000/pool");
BENCHMARK(malloc_libc<1000>)->Name("malloc1000/libc");

// Many blocks of mixed sizes live at once, freed in another order.
template <bool Pool>
void malloc_mixed(benchmark::State& state) {
  void* blocks[256];
  for (auto _ : state) {
    for (int i = 0; i < 256; i++) {
      size_t n = 16 + static_cast<size_t>((i * 37) % 600);
      blocks[i] = Pool ? str::malloc(n) : ::malloc(n);
    }
    for (int i = 0; i < 256; i++) {
      void* p = blocks[(i * 97) % 256];
      if (Pool)
        str::free(p);
      else
        ::free(p);
    }
  }
}
BENCHMARK(malloc_mixed<true>)->Name("malloc_mixed256/pool");
BENCHMARK(malloc_mixed<false>)->Name("malloc_mixed256/libc");

}  // namespace

int main(int argc, char** argv) {
  bool unlocked = false;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--unlocked") == 0) {
      unlocked = true;
      for (int j = i; j < argc - 1; j++) argv[j] = argv[j + 1];
      argc--;
      break;
    }
  }
  if (!unlocked) single_threaded = false;  // measure with the pool's mutex live
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios(reporter.pairs_by_suffix("str", "std"));
  reporter.print_ratios(reporter.pairs_by_suffix("pool", "libc"));
  benchmark::Shutdown();
  return 0;
}
