// Two instruments for finding where the server spends its time and memory.
//
// The sampling profiler: named entries (a profiler, kept in a function-local
// static named __profiler) and, per thread, a stack of the entries the code
// is inside (profiler_stack_guard on the stack of the measured section).
// While it runs, SIGPROF every 10 ms of process CPU time counts one sample
// for every entry on the interrupted thread's stack. The performance probe
// starts and stops it; stopping logs the ten busiest entries.
//
// Profiling scopes: a profiling_scope opened at the top of a section of work
// measures what the buffer pool took from the system meanwhile and, with
// --log-time, the run time, logs either above its threshold, can record its
// name in "reboot.txt" as the last location, and can add its memory to a
// per-name total for the statistics.
//
// Any thread may register entries, open guards and scopes. Entry names,
// current_location, the memory totals and the writing of "reboot.txt" are
// guarded by profiling_mutex; the stack is per thread; counts are atomic, so
// the signal handler neither locks nor allocates.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "foundation/str.h"

class mutex;

constexpr uint32_t profiler_stack_size = 256;
constexpr uint32_t profiler_capacity = 1024;  // entries beyond it are not counted

class profiler {
 public:
  explicit profiler(const char* name);
  profiler(const char* first, const char* second);  // "first second"
  uint32_t id;  // index into profiler_names
};

class profiler_stack_guard {
 public:
  explicit profiler_stack_guard(const profiler& entry);
  ~profiler_stack_guard();
  profiler_stack_guard(const profiler_stack_guard&) = delete;
  profiler_stack_guard& operator=(const profiler_stack_guard&) = delete;

 private:
  int32_t pushed_at_;  // depth before the push, -1 when nothing was pushed
};

extern mutex profiling_mutex;
extern std::vector<str> profiler_names;  // under profiling_mutex
extern std::atomic<uint32_t> profiler_counts[profiler_capacity];
extern std::atomic<uint32_t> profiler_entry_count;
extern thread_local uint32_t profiler_stack[profiler_stack_size];
extern thread_local int32_t profiler_depth;
extern std::atomic<bool> profiler_running;
extern int32_t profiling_threshold;  // CPU percent; 1000 keeps the profiler off

void profiler_start();
void profiler_stop();
void profiler_sample(int signal_number);  // the SIGPROF handler

class profiling_scope {
 public:
  explicit profiling_scope(const str& name);
  profiling_scope(const str& name, const str& detail);
  ~profiling_scope();
  profiling_scope(const profiling_scope&) = delete;
  profiling_scope& operator=(const profiling_scope&) = delete;

  str name;
  str detail;
  uint64_t start_bytes;  // system_bytes_taken when opened
  uint64_t start_time;   // clock_ns when opened, 0 when time is not measured
};

extern std::atomic<int64_t> resource_log_memory;  // bytes, 0 = off (--log-memory n KB)
extern int32_t resource_log_time;                 // ms, 0 = off (--log-time)
extern bool resource_log_location;                // --log-location true
extern std::atomic<bool> scope_memory_accounting;  // once on, stays on
extern std::map<str, int64_t> scope_memory_totals;  // under profiling_mutex

// Name of the scope opened last, in any thread; a copy taken under the lock.
str current_location();

// {"<scope name>":bytes,...} in order of the names.
str profiling_memory_report();

// The text as it may go into a log line: unchanged when printable, else hex;
// "(n bytes)" when longer than 4096 bytes.
str printable_detail(const str& text);
