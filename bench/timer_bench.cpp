// The locks and timers on the hot paths against the plain standard library
// doing the same job: a mutex lock and unlock at check level 0 against
// std::recursive_mutex, and arming and cancelling a timer against an insert
// and erase in a std::multimap under a std::mutex. Prints the time ratio of
// each pair at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "bench/bench_ratio.h"
#include "foundation/clock.h"
#include "foundation/mutex.h"
#include "foundation/timer.h"

namespace {

mutex bench_mutex;
std::recursive_mutex std_mutex;

void BM_mutex_lock_unlock(benchmark::State& state) {
  single_threaded = false;
  for (auto _ : state) {
    bench_mutex.lock("bench", 1);
    bench_mutex.unlock("bench", 2);
  }
}

void BM_std_recursive_lock_unlock(benchmark::State& state) {
  for (auto _ : state) {
    std_mutex.lock();
    std_mutex.unlock();
  }
}

void tick() {}

void BM_timer_arm_cancel(benchmark::State& state) {
  single_threaded = false;
  timer_queue q;
  timer background[64];
  for (int i = 0; i < 64; i++)
    background[i].callback(q, seconds_to_ns(i + 1), callback_argument(tick));
  timer t;
  callback_argument cb(tick);
  for (auto _ : state) {
    t.callback(q, seconds_to_ns(30), cb);
    t.clear();
  }
}

struct plain_entry {
  void* owner;
  uint32_t sequence;
};

void BM_std_multimap_insert_erase(benchmark::State& state) {
  std::mutex lock;
  std::multimap<int64_t, plain_entry> q;
  for (int i = 0; i < 64; i++) q.emplace(seconds_to_ns(i + 1), plain_entry{nullptr, 0});
  uint32_t sequence = 0;
  for (auto _ : state) {
    std::lock_guard<std::mutex> g(lock);
    auto it = q.emplace(static_cast<int64_t>(now_ns()) + seconds_to_ns(30),
                        plain_entry{&q, ++sequence});
    q.erase(it);
  }
}

BENCHMARK(BM_mutex_lock_unlock);
BENCHMARK(BM_std_recursive_lock_unlock);
BENCHMARK(BM_timer_arm_cancel);
BENCHMARK(BM_std_multimap_insert_erase);

}  // namespace

int main(int argc, char** argv) {
  return run_with_ratios(argc, argv, {{"BM_mutex_lock_unlock", "BM_std_recursive_lock_unlock"},
                                       {"BM_timer_arm_cancel", "BM_std_multimap_insert_erase"}});
}
