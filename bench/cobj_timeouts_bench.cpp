// The call-object time-out list with 10,000 calls pending: arming and
// cancelling a time-out of one call, and the test for one, against the same
// work on a plain std::list walked from the front (how a list without
// indexes finds the entries of a call). Both sides arm and drop a real timer
// on the control timer queue. Prints the time ratio of each pair at the end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <list>

#include "bench/bench_ratio.h"
#include "foundation/timer.h"
#include "pbx/cobj_timeouts.h"

namespace {

constexpr uint32_t pending_calls = 10000;
const str next_stage("next_stage");
const str other_type("ring");

void noop(int32_t) {}

// Every call has one pending entry of another type; the measured call is the
// last one armed, the worst case for a walk from the front.
void fill_ours() {
  clear_cobj_timeouts();
  for (uint32_t c = 1; c <= pending_calls; ++c) cobj_set_timeout(c, 600000, other_type, str(), false);
}

void BM_ours_arm_cancel(benchmark::State& state) {
  fill_ours();
  for (auto _ : state) {
    cobj_set_timeout(pending_calls, 600000, next_stage, str("x"), false);
    cobj_cancel_timeout(pending_calls, next_stage);
  }
  state.counters["pending"] = static_cast<double>(cobj_timeouts.size());
  clear_cobj_timeouts();
}

void BM_ours_has_timeout(benchmark::State& state) {
  fill_ours();
  for (auto _ : state) benchmark::DoNotOptimize(cobj_has_timeout(pending_calls, other_type));
  clear_cobj_timeouts();
}

struct plain_entry {
  uint32_t cobj = 0;
  str type;
  str arg;
  timer t;
};

std::list<plain_entry> plain;

void fill_plain() {
  plain.clear();
  for (uint32_t c = 1; c <= pending_calls; ++c) {
    plain_entry& e = plain.emplace_back();
    e.cobj = c;
    e.type = other_type;
    e.t.callback(ctrl_timer_queue, int64_t{600000} * 1000000, callback_argument(noop, 0));
  }
}

void plain_cancel(uint32_t cobj, const str& type) {
  for (auto it = plain.begin(); it != plain.end();) {
    if (it->cobj == cobj && it->type == type) it = plain.erase(it);
    else ++it;
  }
}

void BM_linear_list_arm_cancel(benchmark::State& state) {
  fill_plain();
  for (auto _ : state) {
    plain_cancel(pending_calls, next_stage);
    plain_entry& e = plain.emplace_back();
    e.cobj = pending_calls;
    e.type = next_stage;
    e.arg = str("x");
    e.t.callback(ctrl_timer_queue, int64_t{600000} * 1000000, callback_argument(noop, 0));
    plain_cancel(pending_calls, next_stage);
  }
  plain.clear();
}

void BM_linear_list_has_timeout(benchmark::State& state) {
  fill_plain();
  for (auto _ : state) {
    bool found = false;
    for (const plain_entry& e : plain)
      if (e.cobj == pending_calls && e.type == other_type) {
        found = true;
        break;
      }
    benchmark::DoNotOptimize(found);
  }
  plain.clear();
}

BENCHMARK(BM_ours_arm_cancel);
BENCHMARK(BM_linear_list_arm_cancel);
BENCHMARK(BM_ours_has_timeout);
BENCHMARK(BM_linear_list_has_timeout);

}  // namespace

int main(int argc, char** argv) {
  return run_with_ratios(argc, argv, {{"BM_ours_arm_cancel", "BM_linear_list_arm_cancel"},
                                       {"BM_ours_has_timeout", "BM_linear_list_has_timeout"}});
}
