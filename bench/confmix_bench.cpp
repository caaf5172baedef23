// Conference mixing: 10 ms of audio for 1,000 members, as one room of 1,000
// or 250 rooms of 4: each member's frame through the level gate into its
// queue, one mixing tick per room, and each member's mix taken from its
// conference input as the leg's sender would. Beside it the bare arithmetic
// of the same mix over plain arrays (sum, minus own, clip), without queues,
// gate or hand-over: the ratio is what the mixer's bookkeeping costs. The
// "core_pct" counter is the share of one core, in per cent, that real time
// needs (CPU time per 10 ms of audio / 10 ms).
#include <cstring>
#include <ctime>
#include <vector>

#include "bench/bench_ratio.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "server/codecs/confmix.h"
#include "server/media/sender_ring.h"

namespace {

constexpr int members = 1000;

uint64_t cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}

// The share of one core that 10 ms of audio takes, in per cent.
void report_core_share(benchmark::State& state, uint64_t started) {
  const double per_tick_ns = static_cast<double>(cpu_ns() - started) / static_cast<double>(state.iterations());
  state.counters["core_pct"] = per_tick_ns / 10000000.0 * 100.0;
}

str tone_frame(int member, int tick) {
  int16_t s[80];
  for (int i = 0; i < 80; ++i) s[i] = static_cast<int16_t>(((i + tick + member * 7) % 40 - 20) * (200 + member % 50 * 100));
  return str(s, 160);
}

void mix_tellmar(benchmark::State& state, int per_room) {
  srv_run_mutex.lock("confmix_bench", 1);
  reserve_call_ports();
  std::vector<confmix*> rooms;
  for (int m = 0; m < members; ++m) {
    confmix& room = conference_mixer(1 + m / per_room, 0);
    if (m % per_room == 0) rooms.push_back(&room);
    room.join(m);
  }
  std::vector<str> frames;
  for (int m = 0; m < members; ++m) frames.push_back(tone_frame(m, 0));
  const uint64_t started = cpu_ns();
  for (auto _ : state) {
    for (int m = 0; m < members; ++m) rooms[static_cast<size_t>(m / per_room)]->put_frame(m, frames[static_cast<size_t>(m)]);
    for (confmix* room : rooms) room->mix_tick();
    for (int m = 0; m < members; ++m) {
      call_port& leg = *call_port_at(m);
      sender_queue& q = leg.senders[leg.find_sender(m, 2)];
      int32_t codec = 0;
      while (ring_count(q) > 0) benchmark::DoNotOptimize(ring_take(q, codec));
    }
  }
  report_core_share(state, started);
  for (int m = 0; m < members; ++m) rooms[static_cast<size_t>(m / per_room)]->leave(m);
  conference_mixers.clear();
  srv_run_mutex.unlock("confmix_bench", 2);
}

void mix_bare(benchmark::State& state, int per_room) {
  std::vector<int16_t> in(static_cast<size_t>(members) * 80), out(static_cast<size_t>(members) * 80);
  for (int m = 0; m < members; ++m) std::memcpy(&in[static_cast<size_t>(m) * 80], tone_frame(m, 0).data(), 160);
  const uint64_t started = cpu_ns();
  for (auto _ : state) {
    for (int r = 0; r < members / per_room; ++r) {
      int32_t sum[80] = {};
      const size_t first = static_cast<size_t>(r) * per_room;
      for (size_t m = first; m < first + static_cast<size_t>(per_room); ++m)
        for (int i = 0; i < 80; ++i) sum[i] += in[m * 80 + i];
      for (size_t m = first; m < first + static_cast<size_t>(per_room); ++m)
        for (int i = 0; i < 80; ++i) {
          const int32_t v = sum[i] - in[m * 80 + i];
          out[m * 80 + i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
        }
    }
    benchmark::DoNotOptimize(out.data());
  }
  report_core_share(state, started);
}

}  // namespace

BENCHMARK_CAPTURE(mix_tellmar, one_room, 1000)->Name("mix_1000_members_one_room/tellmar");
BENCHMARK_CAPTURE(mix_bare, one_room, 1000)->Name("mix_1000_members_one_room/bare_arrays");
BENCHMARK_CAPTURE(mix_tellmar, rooms_of_4, 4)->Name("mix_1000_members_rooms_of_4/tellmar");
BENCHMARK_CAPTURE(mix_bare, rooms_of_4, 4)->Name("mix_1000_members_rooms_of_4/bare_arrays");

int main(int argc, char** argv) { return run_with_suffix_ratios(argc, argv, "tellmar", "bare_arrays"); }
