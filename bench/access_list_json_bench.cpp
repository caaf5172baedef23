// The access lists as JSON with 10,000 entries (4,000 SIP UDP, 2,000 SIP
// TCP, 2,000 HTTP, some timed, and 2,000 manual entries with comments from
// table accesslist): access_list_json beside nlohmann/json building and
// serialising the same items from the same lists. The ratio printed at the
// end is our time over nlohmann's.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_ratio.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/ip_address.h"
#include "foundation/run_mutexes.h"
#include "pbx/access_list_views.h"
#include "server/access_list.h"

#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
#define HAVE_NLOHMANN 1
#endif

namespace {

ip_endpoint v4(uint32_t n, int port) {
  const unsigned char b[4] = {static_cast<unsigned char>(10 + (n >> 16) % 200), static_cast<unsigned char>(n >> 8),
                              static_cast<unsigned char>(n), 7};
  return ip_endpoint(str(b, 4), port);
}

void fill_lists() {
  access_lists_clear();
  accesslist.clear();
  for (uint32_t i = 0; i < 4000; i++)
    access_list_add(v4(i, 5060), 48, i % 5 != 0, access_sip_udp, i % 10 == 0 ? 3600 : 0, str("Registered"));
  for (uint32_t i = 0; i < 2000; i++)
    access_list_add(v4(i + 5000, 0), 32, false, access_sip_tcp, 600, str("Connection"));
  for (uint32_t i = 0; i < 2000; i++) access_list_add(v4(i + 9000, 443), 48, true, access_http, 0, str("HTTP"));
  for (uint32_t i = 0; i < 2000; i++) {
    const int32_t id = accesslist.create_row(false);
    accesslist.set(id, col_accesslist_comment, str::format("office \"%d\"", fmt_int(static_cast<int32_t>(i))), false,
                   false);
    access_manual_add(v4(i * 256 + 20000, 0), 24, i % 2 == 0, id);
  }
}

void views_ours(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    const str json = access_list_json();
    bytes = static_cast<size_t>(json.length());
    benchmark::DoNotOptimize(json.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

#ifdef HAVE_NLOHMANN
std::string text(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

void views_nlohmann(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    nlohmann::json items = nlohmann::json::array();
    {
      mutex_guard guard(access_list_mutex, "views_nlohmann");
      const std::pair<access_map*, const char*> lists[] = {
          {&auto_sip_udp, "udp"}, {&auto_sip_tcp, "tcp"}, {&auto_http, "http"}};
      for (const auto& [list, type] : lists)
        for (auto& [prefix, entry] : *list)
          items.push_back({{"adr", text(ip_adr_to_string(prefix.address(), true))},
                           {"port", prefix.port},
                           {"mask", prefix.bits},
                           {"type", type},
                           {"duration", entry.expiry.seconds_left()},
                           {"enabled", entry.enabled},
                           {"comment", text(entry.comment)}});
      for (int t = 0; t < ipv4_manual_tables; t++)
        for (const auto& [prefix, entry] : ipv4_manual[t])
          items.push_back({{"adr", text(ip_adr_to_string(prefix.address(), true))},
                           {"mask", ipv4_manual_lengths[t]},
                           {"type", "manual"},
                           {"comment", text(accesslist.get(entry.id, col_accesslist_comment))},
                           {"enabled", entry.enabled},
                           {"id", entry.id}});
    }
    const std::string json = items.dump();
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
#endif

BENCHMARK(views_ours)->Name("access_list_json_10000/ours")->Unit(benchmark::kMicrosecond);
#ifdef HAVE_NLOHMANN
BENCHMARK(views_nlohmann)->Name("access_list_json_10000/nlohmann")->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

int main(int argc, char** argv) {
  ctrl_run_mutex.lock("access_list_json_bench", 1);
  fill_lists();
  const int result =
      run_with_ratios(argc, argv, {{"access_list_json_10000/ours", "access_list_json_10000/nlohmann"}});
  access_lists_clear();
  ctrl_run_mutex.unlock("access_list_json_bench", 2);
  return result;
}
