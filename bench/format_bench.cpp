// str::format against snprintf into a stack buffer, for the shapes the system
// formats most: an address with a port, and a log line with several fields.
// Prints the time ratio of each pair at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_ratio.h"
#include "foundation/str.h"

namespace {

const str host("pbx.example.com");
const char* host_c = "pbx.example.com";
const str caller("sip:alice@example.com");
const char* caller_c = "sip:alice@example.com";

void BM_format_host_port(benchmark::State& state) {
  int port = 5060;
  for (auto _ : state) {
    str s = str::format("%s:%d", fmt_str(host), fmt_int(port));
    benchmark::DoNotOptimize(s.data());
  }
}

void BM_snprintf_host_port(benchmark::State& state) {
  int port = 5060;
  char buf[128];
  for (auto _ : state) {
    int n = snprintf(buf, sizeof buf, "%s:%d", host_c, port);
    benchmark::DoNotOptimize(buf);
    benchmark::DoNotOptimize(n);
  }
}

void BM_format_log_line(benchmark::State& state) {
  int code = 486;
  unsigned id = 0xBEEF;
  for (auto _ : state) {
    str s = str::format("Call %s to %s ended with %d after %05d ms (id %X)", fmt_str(caller), fmt_str(host),
                        fmt_int(code), fmt_int(1234), format_arg(id));
    benchmark::DoNotOptimize(s.data());
  }
}

void BM_snprintf_log_line(benchmark::State& state) {
  int code = 486;
  unsigned id = 0xBEEF;
  char buf[256];
  for (auto _ : state) {
    int n = snprintf(buf, sizeof buf, "Call %s to %s ended with %d after %05d ms (id %X)", caller_c, host_c, code,
                     1234, id);
    benchmark::DoNotOptimize(buf);
    benchmark::DoNotOptimize(n);
  }
}

BENCHMARK(BM_format_host_port);
BENCHMARK(BM_snprintf_host_port);
BENCHMARK(BM_format_log_line);
BENCHMARK(BM_snprintf_log_line);

}  // namespace

int main(int argc, char** argv) {
  return run_with_ratios(argc, argv, {{"BM_format_host_port", "BM_snprintf_host_port"},
                                       {"BM_format_log_line", "BM_snprintf_log_line"}});
}
