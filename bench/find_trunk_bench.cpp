// find_trunk over 1,000 trunks (each with one trusted carrier address, a
// domain name and a number), for INVITEs from the carriers' addresses and
// for requests whose line value settles them at once, beside a plain
// reference: a std::unordered_map from the source endpoint text to the
// trunk, as a hash-indexed design would answer the address rule. Both must
// agree on every answer.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_ratio.h"
#include "foundation/run_mutexes.h"
#include "server/trunks/find_trunk.h"
#include "server/trunks/trunk.h"

namespace {

constexpr int trunk_count = 1000;
constexpr int requests = 1024;  // a power of 2

str address_of(int i) {
  const uint8_t b[4] = {10, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), 7};
  return str(b, 4);
}

struct fixture {
  std::vector<sip_message> by_address;
  std::vector<sip_message> by_line;
  std::vector<std::string> keys;
  std::vector<str> expected;
  std::unordered_map<std::string, std::string> reference;

  fixture() {
    for (int i = 1; i <= trunk_count; i++) {
      trunk& t = trunk_table_find_or_add(str::str_int(i));
      t.name = str::format("Carrier %d", fmt_int(i));
      const ip_endpoint carrier(address_of(i), 5060);
      const str entry = transport_endpoint_to_string(transport_type{1}, carrier);
      t.trusted.insert(entry);
      t.domain_names.insert(str::format("d%d.example", fmt_int(i)));
      t.alias_names.insert(str("+4930") + str::str_int(i, 6));
      t.set_line(str("ln") + str::str_int(i, 6));
      reference[std::string(entry.data(), entry.length())] = std::string(t.id.data(), t.id.length());
    }
    uint32_t state = 7;
    for (int n = 0; n < requests; n++) {
      state = state * 1664525 + 1013904223;
      const int i = 1 + static_cast<int>(state % trunk_count);
      sip_message m;
      m.is_request = true;
      m.method = str("INVITE");
      m.request_uri = uri(str("sip:+4930") + str::str_int(i, 6) + str::format("@d%d.example", fmt_int(i)));
      m.from = name_addr(str("<sip:caller@outside.example>"));
      m.to = name_addr(m.request_uri);
      m.source = ip_endpoint(address_of(i), 5060);
      m.transport.value = 1;
      by_address.push_back(m);
      sip_message l = m;
      l.request_uri = uri(str("sip:x@192.0.2.1;line=ln") + str::str_int(i, 6));
      by_line.push_back(l);
      const str key = transport_endpoint_to_string(m.transport, m.source);
      keys.emplace_back(key.data(), key.length());
      expected.push_back(str::str_int(i));
    }
  }
};

fixture& shared() {
  static fixture f;
  return f;
}

void BM_find_trunk(benchmark::State& state) {
  fixture& f = shared();
  size_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(find_trunk(f.by_address[n++ & (requests - 1)], false));
  }
}
BENCHMARK(BM_find_trunk);

void BM_find_trunk_line(benchmark::State& state) {
  fixture& f = shared();
  size_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(find_trunk(f.by_line[n++ & (requests - 1)], false));
  }
}
BENCHMARK(BM_find_trunk_line);

void BM_unordered_map(benchmark::State& state) {
  fixture& f = shared();
  size_t n = 0;
  for (auto _ : state) {
    const sip_message& m = f.by_address[n++ & (requests - 1)];
    const str key = transport_endpoint_to_string(m.transport, m.source);
    auto it = f.reference.find(std::string(key.data(), key.length()));
    benchmark::DoNotOptimize(it);
  }
}
BENCHMARK(BM_unordered_map);

}  // namespace

int main(int argc, char** argv) {
  fixture& f = shared();
  for (int n = 0; n < requests; n++) {
    const str ours = find_trunk(f.by_address[static_cast<size_t>(n)], false);
    const str by_line = find_trunk(f.by_line[static_cast<size_t>(n)], false);
    auto ref = f.reference.find(f.keys[static_cast<size_t>(n)]);
    const std::string theirs = ref == f.reference.end() ? std::string() : ref->second;
    if (ours != f.expected[static_cast<size_t>(n)] || by_line != ours ||
        std::string(ours.data(), ours.length()) != theirs) {
      std::fprintf(stderr, "answers differ for request %d\n", n);
      return 1;
    }
  }
  return run_with_ratios(argc, argv,
                         {{"BM_find_trunk", "BM_unordered_map"}, {"BM_find_trunk_line", "BM_unordered_map"}});
}
