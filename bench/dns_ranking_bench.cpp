// Ranking of the records of one DNS answer, 50 records each: SRV records by
// priority and a random share of their weight, NAPTR records by order and
// preference. Ours (sort_dns_records on the cached answer text) beside the
// straightforward way: split the text into std::string lines, read the
// numbers with strtoul, draw the shares with rand() and rank with std::sort
// (the line index breaking ties, so equal ranks keep answer order). The
// ratios are printed after Google Benchmark's table.
#include <cstdlib>
#include <string>
#include <vector>
#include <algorithm>

#include "bench/bench_ratio.h"
#include "foundation/str.h"
#include "server/transport/naptr_srv.h"

namespace {

constexpr int records = 50;

std::string srv_answer() {
  std::string out;
  for (int i = 0; i < records; i++)
    out += std::to_string(10 * (i % 5)) + " " + std::to_string((i * 37) % 1000) + " sip" + std::to_string(i) +
           ".example.com 5060\r\n";
  return out;
}

std::string naptr_answer() {
  std::string out;
  for (int i = 0; i < records; i++)
    out += std::to_string(100 - (i % 7)) + " " + std::to_string((i * 13) % 50) + " S SIP+D2U - _sip._udp.host" +
           std::to_string(i) + ".example.com\r\n";
  return out;
}

struct plain_line {
  unsigned long first;
  unsigned long second;
  size_t index;
  std::string text;
};

std::vector<std::string> plain_rank(const std::string& answer, bool randomise) {
  std::vector<plain_line> lines;
  size_t start = 0;
  while (start < answer.size()) {
    size_t end = answer.find_first_of("\r\n", start);
    if (end == std::string::npos) end = answer.size();
    if (end == start) break;
    plain_line l;
    l.text = answer.substr(start, end - start);
    char* next = nullptr;
    l.first = std::strtoul(l.text.c_str(), &next, 10);
    l.second = std::strtoul(next, nullptr, 10);
    if (randomise) l.second = (l.second * static_cast<unsigned long>(rand() & 0x7FFF) + 16384) / 32768;
    l.index = lines.size();
    lines.push_back(std::move(l));
    start = end;
    if (start < answer.size() && answer[start] == '\r') start++;
    if (start < answer.size() && answer[start] == '\n') start++;
  }
  std::sort(lines.begin(), lines.end(), [randomise](const plain_line& a, const plain_line& b) {
    if (a.first != b.first) return a.first < b.first;
    if (a.second != b.second) return randomise ? a.second > b.second : a.second < b.second;
    return a.index < b.index;
  });
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (plain_line& l : lines) out.push_back(std::move(l.text));
  return out;
}

void BM_srv_ours(benchmark::State& state) {
  std::string text = srv_answer();
  str answer(text.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(sort_dns_records(answer, true));
  state.SetItemsProcessed(state.iterations());
}

void BM_srv_std_sort(benchmark::State& state) {
  std::string answer = srv_answer();
  for (auto _ : state) benchmark::DoNotOptimize(plain_rank(answer, true));
  state.SetItemsProcessed(state.iterations());
}

void BM_naptr_ours(benchmark::State& state) {
  std::string text = naptr_answer();
  str answer(text.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(sort_dns_records(answer, false));
  state.SetItemsProcessed(state.iterations());
}

void BM_naptr_std_sort(benchmark::State& state) {
  std::string answer = naptr_answer();
  for (auto _ : state) benchmark::DoNotOptimize(plain_rank(answer, false));
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_srv_ours)->Name("srv_50_records/ours");
BENCHMARK(BM_srv_std_sort)->Name("srv_50_records/std_sort");
BENCHMARK(BM_naptr_ours)->Name("naptr_50_records/ours");
BENCHMARK(BM_naptr_std_sort)->Name("naptr_50_records/std_sort");

}  // namespace

int main(int argc, char** argv) { return run_with_suffix_ratios(argc, argv, "ours", "std_sort"); }
