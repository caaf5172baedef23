// Address reading and writing against the C library doing the same job:
// parse_ip_adr against inet_pton and ip_adr_to_string against inet_ntop, for
// IPv4 and IPv6, each including the making of the result str (ours) or
// std::string (theirs); and the should_log test that guards every log call.
// Prints the time ratio of each pair at the end.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_ratio.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"

namespace {

const char* const v4_texts[] = {"192.168.1.1", "10.0.0.254", "172.16.31.7", "8.8.8.8"};
const char* const v6_texts[] = {"2001:db8::8:800:200c:417a", "fe80::1", "::1",
                                "2001:db8:85a3:8d3:1319:8a2e:370:7348"};

void BM_parse_ipv4(benchmark::State& state) {
  str texts[4];
  for (int i = 0; i < 4; i++) texts[i] = v4_texts[i];
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(parse_ip_adr(texts[i++ & 3]));
}

void BM_inet_pton_ipv4(benchmark::State& state) {
  std::string texts[4];
  for (int i = 0; i < 4; i++) texts[i] = v4_texts[i];
  int i = 0;
  for (auto _ : state) {
    unsigned char b[4];
    inet_pton(AF_INET, texts[i++ & 3].c_str(), b);
    benchmark::DoNotOptimize(std::string(reinterpret_cast<char*>(b), 4));
  }
}

void BM_parse_ipv6(benchmark::State& state) {
  str texts[4];
  for (int i = 0; i < 4; i++) texts[i] = v6_texts[i];
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(parse_ip_adr(texts[i++ & 3]));
}

void BM_inet_pton_ipv6(benchmark::State& state) {
  std::string texts[4];
  for (int i = 0; i < 4; i++) texts[i] = v6_texts[i];
  int i = 0;
  for (auto _ : state) {
    unsigned char b[16];
    inet_pton(AF_INET6, texts[i++ & 3].c_str(), b);
    benchmark::DoNotOptimize(std::string(reinterpret_cast<char*>(b), 16));
  }
}

void BM_print_ipv6(benchmark::State& state) {
  str addresses[4];
  for (int i = 0; i < 4; i++) addresses[i] = parse_ip_adr(str(v6_texts[i]));
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ip_adr_to_string(addresses[i++ & 3], false));
}

void BM_inet_ntop_ipv6(benchmark::State& state) {
  unsigned char addresses[4][16];
  for (int i = 0; i < 4; i++) inet_pton(AF_INET6, v6_texts[i], addresses[i]);
  int i = 0;
  for (auto _ : state) {
    char buf[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, addresses[i++ & 3], buf, sizeof buf);
    benchmark::DoNotOptimize(std::string(buf));
  }
}

void BM_endpoint_to_string(benchmark::State& state) {
  ip_endpoint e(parse_ip_adr(str("192.168.1.1")), 5060);
  for (auto _ : state) benchmark::DoNotOptimize(e.to_string());
}

void BM_inet_ntop_ipv4_port(benchmark::State& state) {
  unsigned char a[4] = {192, 168, 1, 1};
  for (auto _ : state) {
    char buf[32];
    inet_ntop(AF_INET, a, buf, sizeof buf);
    std::string s(buf);
    s += ':';
    s += std::to_string(5060);
    benchmark::DoNotOptimize(s);
  }
}

void BM_should_log_off(benchmark::State& state) {
  logging_enabled = true;
  set_log_level(log_cat_sip, str("5"));
  int level = 9;
  for (auto _ : state) {
    benchmark::DoNotOptimize(level);
    benchmark::DoNotOptimize(should_log(log_cat_sip, level));
  }
  logging_enabled = false;
}

// The cost of the result str alone, part of every parse above.
void BM_str_4_bytes(benchmark::State& state) {
  unsigned char b[4] = {1, 2, 3, 4};
  for (auto _ : state) benchmark::DoNotOptimize(str(b, 4));
}
BENCHMARK(BM_str_4_bytes);
BENCHMARK(BM_parse_ipv4);
BENCHMARK(BM_inet_pton_ipv4);
BENCHMARK(BM_parse_ipv6);
BENCHMARK(BM_inet_pton_ipv6);
BENCHMARK(BM_print_ipv6);
BENCHMARK(BM_inet_ntop_ipv6);
BENCHMARK(BM_endpoint_to_string);
BENCHMARK(BM_inet_ntop_ipv4_port);
BENCHMARK(BM_should_log_off);

}  // namespace

int main(int argc, char** argv) {
  return run_with_ratios(argc, argv, {{"BM_parse_ipv4", "BM_inet_pton_ipv4"},
                                       {"BM_parse_ipv6", "BM_inet_pton_ipv6"},
                                       {"BM_print_ipv6", "BM_inet_ntop_ipv6"},
                                       {"BM_endpoint_to_string", "BM_inet_ntop_ipv4_port"}});
}
