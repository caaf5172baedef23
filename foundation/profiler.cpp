#include "foundation/profiler.h"

#include <signal.h>
#include <sys/time.h>

#include "foundation/clock.h"
#include "foundation/encoding.h"
#include "foundation/file_util.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/str_util.h"

mutex profiling_mutex;
std::vector<str> profiler_names;
std::atomic<uint32_t> profiler_counts[profiler_capacity];
std::atomic<uint32_t> profiler_entry_count{0};
thread_local uint32_t profiler_stack[profiler_stack_size];
thread_local int32_t profiler_depth = 0;
std::atomic<bool> profiler_running{false};
int32_t profiling_threshold = 1000;

std::atomic<int64_t> resource_log_memory{0};
int32_t resource_log_time = 0;
bool resource_log_location = false;
std::atomic<bool> scope_memory_accounting{false};
std::map<str, int64_t> scope_memory_totals;

namespace {

str last_location;  // under profiling_mutex

uint32_t register_entry(const str& name) {
  profiling_mutex.lock("profiler", 1);
  uint32_t id = static_cast<uint32_t>(profiler_names.size());
  profiler_names.push_back(name);
  if (id < profiler_capacity) profiler_counts[id].store(0, std::memory_order_relaxed);
  profiler_entry_count.store(id + 1, std::memory_order_release);
  profiling_mutex.unlock("profiler", 2);
  return id;
}

uint64_t pool_bytes_taken() { return __atomic_load_n(&system_bytes_taken, __ATOMIC_RELAXED); }

void log_general(const str& text, const str& detail) {
  log_add_message_global(log_cat_general, 1, 0, text, detail);
}

}  // namespace

profiler::profiler(const char* name) : id(register_entry(str(name))) {}

profiler::profiler(const char* first, const char* second)
    : id(register_entry(str::format("%s %s", fmt_cstring(first), fmt_cstring(second)))) {}

// The stack is the calling thread's own, and the signal handler reads it
// on the same thread: a signal fence orders the id before the depth.
profiler_stack_guard::profiler_stack_guard(const profiler& entry) : pushed_at_(-1) {
  if (!profiler_running.load(std::memory_order_relaxed)) return;
  int32_t depth = profiler_depth;
  if (depth < 0 || depth >= static_cast<int32_t>(profiler_stack_size)) return;
  profiler_stack[depth] = entry.id;
  std::atomic_signal_fence(std::memory_order_release);
  profiler_depth = depth + 1;
  pushed_at_ = depth;
}

// Pops exactly what the constructor pushed, even when the profiler stopped
// in between, so no entry outlives its section on the stack.
profiler_stack_guard::~profiler_stack_guard() {
  if (pushed_at_ >= 0) profiler_depth = pushed_at_;
}

void profiler_sample(int) {
  int32_t depth = profiler_depth;
  std::atomic_signal_fence(std::memory_order_acquire);
  uint32_t entries = profiler_entry_count.load(std::memory_order_acquire);
  for (int32_t i = 0; i < depth && i < static_cast<int32_t>(profiler_stack_size); i++) {
    uint32_t id = profiler_stack[i];
    if (id < entries && id < profiler_capacity)
      profiler_counts[id].fetch_add(1, std::memory_order_relaxed);
  }
}

void profiler_start() {
  if (profiler_running.exchange(true)) return;
  if (should_log(log_cat_general, 1)) log_general(str("Start profiling"), empty_str);
  for (auto& count : profiler_counts) count.store(0, std::memory_order_relaxed);
  struct sigaction action = {};
  action.sa_handler = profiler_sample;
  sigemptyset(&action.sa_mask);
  // Restarting keeps the samples from failing blocking calls of whichever
  // thread the signal interrupts.
  action.sa_flags = SA_RESTART;
  sigaction(SIGPROF, &action, nullptr);
  struct itimerval every = {};
  every.it_interval.tv_usec = 10000;
  every.it_value.tv_usec = 10000;
  setitimer(ITIMER_PROF, &every, nullptr);
}

void profiler_stop() {
  if (!profiler_running.exchange(false)) return;
  signal(SIGPROF, SIG_IGN);
  struct itimerval off = {};
  setitimer(ITIMER_PROF, &off, nullptr);

  uint32_t entries = profiler_entry_count.load(std::memory_order_acquire);
  if (entries > profiler_capacity) entries = profiler_capacity;
  std::map<uint32_t, uint32_t> counts;
  for (uint32_t id = 0; id < entries; id++)
    counts[id] = profiler_counts[id].load(std::memory_order_relaxed);

  std::vector<str> lines;
  profiling_mutex.lock("profiler_stop", 1);
  while (lines.size() < 10 && !counts.empty()) {
    // Counts compared as signed; an entry without samples can still be
    // picked, and the smallest id wins a tie.
    auto best = counts.end();
    int32_t best_count = -1;
    for (auto it = counts.begin(); it != counts.end(); ++it) {
      if (static_cast<int32_t>(it->second) > best_count) {
        best_count = static_cast<int32_t>(it->second);
        best = it;
      }
    }
    if (best == counts.end()) break;
    lines.push_back(str::format("%5d: %s", fmt_int(best_count),
                                fmt_str(profiler_names[best->first])));
    counts.erase(best);
  }
  profiling_mutex.unlock("profiler_stop", 2);
  if (should_log(log_cat_general, 1)) log_general(str("Profiling stats"), join_vector(lines, '\n'));
}

// ---- profiling scopes ----

profiling_scope::profiling_scope(const str& n) : profiling_scope(n, empty_str) {}

profiling_scope::profiling_scope(const str& n, const str& d)
    : name(n), detail(d), start_bytes(0), start_time(0) {
  profiling_mutex.lock("profiling_scope", 1);
  last_location = name;
  // Written under the lock, so the file names the scope opened last.
  if (resource_log_location)
    write_file(str::format("{\"reason\":\"crash\",\"location\":%j}", fmt_str(name)),
               str("reboot.txt"));
  profiling_mutex.unlock("profiling_scope", 2);
  start_bytes = pool_bytes_taken();
  if (resource_log_time > 0) start_time = clock_ns();
}

profiling_scope::~profiling_scope() {
  int64_t added = static_cast<int64_t>(pool_bytes_taken() - start_bytes);
  if (scope_memory_accounting.load(std::memory_order_relaxed)) {
    profiling_mutex.lock("~profiling_scope", 1);
    scope_memory_totals[name] += added;
    profiling_mutex.unlock("~profiling_scope", 2);
  }
  int64_t memory_limit = resource_log_memory.load(std::memory_order_relaxed);
  if (memory_limit >= 1 && added > memory_limit && should_log(log_cat_general, 1)) {
    log_general(str::format("Resource usage: %s added %d bytes", fmt_str(name),
                            fmt_int(static_cast<int>(added))),
                detail.empty() ? empty_str : printable_detail(detail));
  }
  if (resource_log_time > 0 && start_time != 0) {
    int elapsed = ns_diff_ms(clock_ns(), start_time);
    if (elapsed > resource_log_time && should_log(log_cat_general, 1)) {
      log_general(str::format("Resource usage: %s ran for %dms", fmt_str(name), fmt_int(elapsed)),
                  detail.empty() ? empty_str : printable_detail(detail));
    }
  }
}

str current_location() {
  profiling_mutex.lock("current_location", 1);
  str copy = last_location;
  profiling_mutex.unlock("current_location", 2);
  return copy;
}

str profiling_memory_report() {
  std::vector<str> items;
  profiling_mutex.lock("profiling_memory_report", 1);
  for (const auto& [scope_name, total] : scope_memory_totals)
    items.push_back(str::format("%j:%d", fmt_str(scope_name), fmt_int64(total)));
  profiling_mutex.unlock("profiling_memory_report", 2);
  return str::format("{%s}", fmt_str(join_vector(items, ',')));
}

str printable_detail(const str& text) {
  int32_t n = text.length();
  if (n > 4096) return str::format("(%d bytes)", fmt_int(n));
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  for (int32_t i = 0; i < n; i++) {
    unsigned char c = p[i];
    if (!(c == 7 || c == 10 || c == 13 || (c >= 32 && c <= 127))) return hex_encode(text, false);
  }
  return text;
}
