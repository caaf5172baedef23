// The internal message bus against the plain standard library doing the
// same job: building and reading a setting message (kind 60) against a
// std::string encoder and decoder of the same tag-length-value bytes, and a
// post and drain through the down queue against a std::deque under a
// std::mutex. Prints the time ratio of each pair at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>

#include "bench/bench_ratio.h"
#include "bus/post_configuration.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "foundation/mutex.h"
#include "foundation/run_mutexes.h"

namespace {

const char setting_name[] = "codec_preference";
const char setting_value[] = "0 8 9 18 101";

void put_field(std::string& out, int tag, const char* data, size_t n) {
  char head[4] = {static_cast<char>(tag), static_cast<char>((n >> 16) & 255),
                  static_cast<char>((n >> 8) & 255), static_cast<char>(n & 255)};
  out.append(head, 4);
  out.append(data, n);
}

std::string std_build_setting(const std::string& name, const std::string& value) {
  std::string inner;
  inner.reserve(name.size() + value.size() + 8);
  put_field(inner, 85, name.data(), name.size());
  put_field(inner, 159, value.data(), value.size());
  std::string out;
  out.reserve(inner.size() + 4);
  put_field(out, 60, inner.data(), inner.size());
  return out;
}

// Reads the fields of [p, end); a cut length yields the bytes that are there.
template <typename F>
void std_fields(const char* p, const char* end, F each) {
  while (end - p >= 4) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    size_t n = (static_cast<size_t>(u[1]) << 16) | (static_cast<size_t>(u[2]) << 8) | u[3];
    const char* value = p + 4;
    size_t take = std::min(n, static_cast<size_t>(end - value));
    each(u[0], value, take);
    p = value + take;
  }
}

void BM_soap_build_parse_setting(benchmark::State& state) {
  const str name(setting_name), value(setting_value);
  for (auto _ : state) {
    str message = build_setting(name, value);
    int32_t kind = 0;
    str payload, field;
    soap_next_tlv(message, kind, payload);
    int32_t tag = 0;
    size_t total = 0;
    while (soap_next_tlv(payload, tag, field)) total += static_cast<size_t>(field.length() + tag);
    benchmark::DoNotOptimize(total);
  }
}

void BM_std_string_build_parse_setting(benchmark::State& state) {
  const std::string name(setting_name), value(setting_value);
  for (auto _ : state) {
    std::string message = std_build_setting(name, value);
    size_t total = 0;
    std_fields(message.data(), message.data() + message.size(), [&](int, const char* p, size_t n) {
      std_fields(p, p + n, [&](int tag, const char* q, size_t m) {
        std::string copy(q, m);  // a field read out as its own value, as str does
        total += copy.size() + static_cast<size_t>(tag);
      });
    });
    benchmark::DoNotOptimize(total);
  }
}

size_t handled = 0;
bool count_message(const str& message) {
  handled += static_cast<size_t>(message.length());
  return false;
}

// Posts a batch, as one pass of a control loop does, then drains it.
void BM_soap_down_post_drain(benchmark::State& state) {
  single_threaded = false;
  down_dispatcher = count_message;
  const str message = build_setting(str(setting_name), str(setting_value));
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < batch; i++) kadmel_post(message);
    srv_run_mutex.lock("bench", 1);
    kadmel_soap();
    srv_run_mutex.unlock("bench", 2);
  }
  down_dispatcher = nullptr;
  benchmark::DoNotOptimize(handled);
  state.SetItemsProcessed(state.iterations() * batch);
}

void BM_std_deque_post_drain(benchmark::State& state) {
  std::mutex lock;
  std::recursive_mutex big;
  std::deque<std::string> queue;
  bool pending = false;
  const std::string message = std_build_setting(setting_name, setting_value);
  const int batch = static_cast<int>(state.range(0));
  size_t total = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; i++) {
      std::lock_guard<std::mutex> g(lock);
      queue.push_back(message);
      pending = true;
    }
    std::lock_guard<std::recursive_mutex> b(big);
    std::unique_lock<std::mutex> g(lock);
    while (!queue.empty()) {
      std::string m = std::move(queue.front());
      queue.pop_front();
      g.unlock();
      total += m.size();
      g.lock();
    }
  }
  benchmark::DoNotOptimize(total);
  benchmark::DoNotOptimize(pending);
  state.SetItemsProcessed(state.iterations() * batch);
}

BENCHMARK(BM_soap_build_parse_setting);
BENCHMARK(BM_std_string_build_parse_setting);
BENCHMARK(BM_soap_down_post_drain)->Arg(1)->Arg(64);
BENCHMARK(BM_std_deque_post_drain)->Arg(1)->Arg(64);

}  // namespace

int main(int argc, char** argv) {
  return run_with_ratios(argc, argv,
                         {{"BM_soap_build_parse_setting", "BM_std_string_build_parse_setting"},
                          {"BM_soap_down_post_drain/1", "BM_std_deque_post_drain/1"},
                          {"BM_soap_down_post_drain/64", "BM_std_deque_post_drain/64"}});
}
