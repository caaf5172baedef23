// In-band DTMF detection on the media loop, beside spandsp's DTMF receiver
// in the same run: every received 20 ms packet of a leg listening for key
// tones is one block (160 samples) fed to the leg's detector. The stream is
// keys of 100 ms between pauses of 100 ms, the same for both; before timing
// both must hear its keys. Prints the time ratio (ours divided by spandsp,
// below 1 is faster) and the share of one core that 1,024 such legs take
// (50 blocks a second each; the aim is under 5 %).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "bus/setting_numbers.h"
#include "foundation/run_mutexes.h"
#include "server/media/dtmf_detector.h"
#include "server/media/rfc4733_events.h"
#include "tests/support/server_settings.h"

// spandsp after the standard headers: it redefines some of their names.
#include <spandsp.h>

namespace {

constexpr int block_samples = dtmf_detector::block_samples;
constexpr int legs = 1024;
constexpr int blocks_per_second = 50;
const std::string keys = "0123456789*#";

// 100 ms of each key (our generator, doubled to a usual level) and 100 ms of
// silence, in whole blocks.
std::vector<int16_t> key_stream() {
  std::vector<int16_t> out;
  dtmf_tone tone;
  for (char k : keys) {
    const int key = k == '*' ? 10 : k == '#' ? 11 : k - '0';
    for (int i = 0; i < 10; ++i) {
      const str fill = dtmf_tone_fill(tone, key);
      const int16_t* s = reinterpret_cast<const int16_t*>(fill.data());
      for (int j = 0; j < dtmf_tone_samples; ++j) out.push_back(static_cast<int16_t>(2 * s[j]));
    }
    out.insert(out.end(), 800, 0);
  }
  return out;
}

// The stream as one str per 20 ms packet, as the receive path hands them over.
std::vector<str> packets_of(const std::vector<int16_t>& stream) {
  std::vector<str> out;
  for (size_t at = 0; at + block_samples <= stream.size(); at += block_samples)
    out.emplace_back(stream.data() + at, block_samples * 2);
  return out;
}

void fail(const char* what, const std::string& heard) {
  std::fprintf(stderr, "dtmf_detector_bench: %s heard \"%s\", not \"%s\"\n", what, heard.c_str(), keys.c_str());
  std::exit(1);
}

void check_both_hear_the_keys() {
  const std::vector<str> packets = packets_of(key_stream());
  dtmf_detector ours;
  for (const str& p : packets) ours.feed(p);
  std::string heard;
  for (int32_t i = 0; i < ours.keys.length(); ++i)
    if (ours.keys.at(i) != ' ' && ours.keys.at(i) != '?') heard.push_back(static_cast<char>(ours.keys.at(i)));
  if (heard != keys) fail("ours", heard);
  const std::vector<int16_t> stream = key_stream();
  dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, nullptr, nullptr);
  dtmf_rx(rx, stream.data(), static_cast<int>(stream.size()));
  char digits[64] = {};
  const size_t n = dtmf_rx_get(rx, digits, sizeof digits - 1);
  dtmf_rx_free(rx);
  if (std::string(digits, n) != keys) fail("spandsp", std::string(digits, n));
}

void per_block(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations());
  state.counters["blocks_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void dtmf_block_ours(benchmark::State& state) {
  const std::vector<str> packets = packets_of(key_stream());
  dtmf_detector d;
  size_t next = 0;
  for (auto _ : state) {
    d.feed(packets[next]);
    if (++next == packets.size()) next = 0;
    if (d.keys.length() > 64) d.keys = str();  // as the owner takes them
    benchmark::DoNotOptimize(d.history);
  }
  per_block(state);
}

void dtmf_block_spandsp(benchmark::State& state) {
  const std::vector<int16_t> stream = key_stream();
  dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, nullptr, nullptr);
  char digits[128];
  size_t at = 0;
  for (auto _ : state) {
    dtmf_rx(rx, stream.data() + at, block_samples);
    at += block_samples;
    if (at + block_samples > stream.size()) at = 0;
    benchmark::DoNotOptimize(dtmf_rx_status(rx));
  }
  dtmf_rx_get(rx, digits, sizeof digits);
  dtmf_rx_free(rx);
  per_block(state);
}

BENCHMARK(dtmf_block_ours);
BENCHMARK(dtmf_block_spandsp);

}  // namespace

int main(int argc, char** argv) {
  set_server_setting(reg_dtmf_gain, str("512"));
  // The detector reads its gain from the server's settings once, as the
  // media thread does.
  srv_run_mutex.lock("dtmf_detector_bench", 1);
  check_both_hear_the_keys();
  srv_run_mutex.unlock("dtmf_detector_bench", 2);
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios({{"dtmf_block_ours", "dtmf_block_spandsp"}});
  for (const char* name : {"dtmf_block_ours", "dtmf_block_spandsp"}) {
    double seconds = 0;
    size_t runs = 0;
    if (!reporter.times.time_of(name, seconds, runs)) continue;
    std::printf("%s: %.0f blocks/s; %d legs at %d blocks/s take %.2f %% of a core (aim: under 5 %%)\n", name,
                1.0 / seconds, legs, blocks_per_second, 100.0 * legs * blocks_per_second * seconds);
  }
  benchmark::Shutdown();
  return reporter.any_error ? 1 : 0;
}
