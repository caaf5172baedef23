// access_check with 10,000 entries (9,000 white and black entries of the
// SIP/UDP list, 1,000 manual entries over four mask lengths), beside a plain
// reference: per mask length a sorted vector searched with
// std::lower_bound for the longest prefix, then one std::map for the
// address-and-port and host entries, behind a std::mutex. Both answer the
// same peers, listed and unlisted, and must agree on every answer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "bench/bench_ratio.h"
#include "foundation/mutex.h"
#include "server/access_list.h"

namespace {

constexpr int list_entries = 9000;
constexpr int manual_entries = 1000;
constexpr int peers = 4096;  // queried in turn, a power of 2

str v4(uint32_t a) {
  const uint8_t b[4] = {static_cast<uint8_t>(a >> 24), static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 8),
                        static_cast<uint8_t>(a)};
  return str(b, 4);
}

uint32_t next_random(uint32_t& state) {
  state = state * 1664525 + 1013904223;
  return state;
}

// The reference: IPv4 only, as the benchmark's peers are.
struct reference_lists {
  struct manual {
    uint32_t network;
    bool enabled;
    bool operator<(const manual& o) const { return network < o.network; }
  };
  std::vector<int32_t> lengths = {32, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 16, 8, 0};
  std::vector<std::vector<manual>> tables = std::vector<std::vector<manual>>(15);
  std::map<uint64_t, bool> list;  // address << 24 | port << 8 | bits
  std::mutex lock;

  static uint32_t mask_of(int32_t n) { return n == 0 ? 0 : ~uint32_t{0} << (32 - n); }
  static uint64_t key(uint32_t address, uint16_t port, uint8_t bits) {
    return static_cast<uint64_t>(address) << 24 | static_cast<uint64_t>(port) << 8 | bits;
  }

  // A later entry of the same network replaces the earlier one.
  void add_manual(uint32_t address, int32_t n, bool enabled) {
    for (size_t i = 0; i < lengths.size(); i++) {
      if (lengths[i] != n) continue;
      const manual entry{address & mask_of(n), enabled};
      std::vector<manual>& t = tables[i];
      auto it = std::find_if(t.begin(), t.end(), [&](const manual& m) { return m.network == entry.network; });
      if (it != t.end())
        *it = entry;
      else
        t.push_back(entry);
    }
  }
  // A white entry never lifts a black one of the same key or host.
  void add(uint32_t address, uint16_t port, uint8_t bits, bool enabled) {
    const uint64_t k = key(address, port, bits);
    if (enabled) {
      auto same = list.find(k);
      auto host = list.find(key(address, 0, 32));
      if ((same != list.end() && !same->second) || (host != list.end() && !host->second)) return;
    }
    list[k] = enabled;
  }
  void sort() {
    for (auto& t : tables) std::sort(t.begin(), t.end());
  }
  int32_t check(uint32_t address, uint16_t port) {
    std::lock_guard<std::mutex> g(lock);
    for (size_t i = 0; i < lengths.size(); i++) {
      const std::vector<manual>& t = tables[i];
      if (t.empty()) continue;
      const manual probe{address & mask_of(lengths[i]), false};
      auto it = std::lower_bound(t.begin(), t.end(), probe);
      if (it != t.end() && it->network == probe.network) return it->enabled ? 1 : -1;
    }
    auto exact = list.find(key(address, port, 48));
    auto host = list.find(key(address, 0, 32));
    const bool e = exact != list.end(), h = host != list.end();
    if ((e && !exact->second) || (h && !host->second)) return -1;
    return e || h ? 1 : 0;
  }
};

struct fixture {
  std::vector<ip_endpoint> endpoints;
  std::vector<uint32_t> addresses;
  std::vector<uint16_t> ports;
  reference_lists reference;

  fixture() {
    access_lists_clear();
    uint32_t state = 12345;
    std::vector<uint32_t> listed;
    for (int i = 0; i < list_entries; i++) {
      const uint32_t a = 0x0a000000 | (next_random(state) & 0x00ffffff);  // 10/8
      const uint16_t port = static_cast<uint16_t>(5060 + i % 4);
      const bool host = i % 10 == 0;
      const bool enabled = i % 7 != 0;
      access_list_add(ip_endpoint(v4(a), port), host ? 32 : 48, enabled, access_sip_udp, 0, str());
      reference.add(a, host ? 0 : port, host ? 32 : 48, enabled);
      listed.push_back(a);
    }
    const int32_t masks[] = {32, 24, 16, 8};
    for (int i = 0; i < manual_entries; i++) {
      const uint32_t a = 0xc0000000 | (next_random(state) & 0x3fffffff);  // 192/2: apart from 10/8
      const int32_t n = masks[i % 4];
      const bool enabled = i % 3 != 0;
      access_manual_add(ip_endpoint(v4(a), 0), n, enabled, i + 1);
      reference.add_manual(a, n, enabled);
    }
    reference.sort();
    for (int i = 0; i < peers; i++) {
      uint32_t a;
      switch (i % 4) {
        case 0: a = listed[next_random(state) % listed.size()]; break;          // a listed address
        case 1: a = 0xc0000000 | (next_random(state) & 0x3fffffff); break;      // the manual range
        default: a = 0x0b000000 | (next_random(state) & 0x00ffffff); break;     // unlisted
      }
      const uint16_t port = static_cast<uint16_t>(5060 + next_random(state) % 4);
      endpoints.emplace_back(v4(a), port);
      addresses.push_back(a);
      ports.push_back(port);
    }
  }
};

fixture& shared() {
  static fixture* f = new fixture;
  return *f;
}

void BM_access_check(benchmark::State& state) {
  fixture& f = shared();
  uint32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(access_check(f.endpoints[i & (peers - 1)], access_sip_udp));
    i++;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_sorted_vector_and_map(benchmark::State& state) {
  fixture& f = shared();
  uint32_t i = 0;
  for (auto _ : state) {
    const uint32_t k = i & (peers - 1);
    benchmark::DoNotOptimize(f.reference.check(f.addresses[k], f.ports[k]));
    i++;
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_access_check);
BENCHMARK(BM_sorted_vector_and_map);

}  // namespace

int main(int argc, char** argv) {
  // The lock is taken for real, as on the server side.
  single_threaded = false;
  fixture& f = shared();
  int listed = 0;
  for (int i = 0; i < peers; i++) {
    const int32_t ours = access_check(f.endpoints[static_cast<size_t>(i)], access_sip_udp);
    if (ours != f.reference.check(f.addresses[static_cast<size_t>(i)], f.ports[static_cast<size_t>(i)])) {
      std::fprintf(stderr, "answers differ for peer %d\n", i);
      return 1;
    }
    listed += ours != 0;
  }
  std::printf("%d of %d peers listed\n", listed, peers);
  return run_with_ratios(argc, argv, {{"BM_access_check", "BM_sorted_vector_and_map"}});
}
