// mutex: the system's one lock, a named recursive mutex that can check its
// own use and keep a ring of its last 128 lock, unlock and check events.
//
// Every lock, unlock and ownership check passes the calling function's own
// name and a site number (1 for the lock, 2, 3, ... for the unlocks at the
// function's different exits). With a check level above 0 a mutex records its
// owner and history and appends alerts with that history to "mutex.txt" in
// the working directory (a lock not had within about 15 s, an unlock without
// lock, a failed unlock, a failed ownership check, at level 2 a hold of more
// than 500 ms).
//
// Mutexes are global objects with constant initialisation, so they are
// usable before any constructor runs. Until start_threads clears
// single_threaded every operation returns at once; check levels are set only
// before that and are refused afterwards. Locking, unlocking, checking and
// alerts never allocate: the buffer pool, which backs the global operator
// new, locks a mutex of its own.
#pragma once

#include <pthread.h>

#include <cstdint>

extern bool single_threaded;  // true until the first worker thread is made

constexpr uint32_t mutex_history_size = 128;

// The checked paths' clock (monotonic ns, for hold times) and their pause
// between two lock attempts (10 ms): a test replaces them to reach the hold
// alert and the give-up point without waiting. Set only while no checked
// mutex is in use; the defaults are clock_ns and a 10 ms sleep.
extern uint64_t (*mutex_clock_ns)();
extern void (*mutex_retry_pause)();

class mutex {
 public:
#ifdef PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP
  constexpr mutex() {}
#else
  mutex();
#endif
  ~mutex();
  mutex(const mutex&) = delete;
  mutex& operator=(const mutex&) = delete;

  void lock(const char* check, uint32_t site) {
    if (single_threaded) return;
    if (check_level == 0) {
      pthread_mutex_lock(&platform);
      return;
    }
    lock_checked(check, site);
  }
  void unlock(const char* check, uint32_t site) {
    if (single_threaded) return;
    if (check_level == 0) {
      pthread_mutex_unlock(&platform);
      return;
    }
    unlock_checked(check, site);
  }
  void must_own(const char* check, uint32_t site) {
    if (check_level == 0 || single_threaded) return;
    must_own_checked(check, site);
  }
  void must_not_own(const char* check, uint32_t site) {
    if (check_level == 0 || single_threaded) return;
    must_not_own_checked(check, site);
  }

  // Only before the threads start; a later call is refused with a log line,
  // because the bookkeeping of a lock taken at one level would be misread at
  // another.
  void set_check_level(uint32_t level);
  void set_name(const char* name);  // a constant text, shown in alerts

  // Appends one alert with the history to "mutex.txt"; allocates nothing.
  void report(uint32_t site, const char* message, const char* check);

#ifdef PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP
  pthread_mutex_t platform = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
#else
  pthread_mutex_t platform;
#endif
  uint64_t owner = 0;      // thread id of the latest locker, 0 = none; atomic access
  uint64_t locked_at = 0;  // monotonic ns of the latest lock at level >= 2, 0 = unset
  const char* name = nullptr;
  const char* history_function[mutex_history_size] = {};
  uint32_t history_site[mutex_history_size] = {};
  uint32_t history_depth[mutex_history_size] = {};  // lock depth after the event
  uint8_t history_kind[mutex_history_size] = {};    // 0 lock or unlock, 1 ownership check
  uint64_t history_time[mutex_history_size] = {};   // monotonic ns of a timed check
  uint32_t history_count = 0;                       // valid entries, at most 128
  uint32_t history_next = 0;                        // ring index of the next entry
  uint32_t check_level = 0;  // 0 off, 1 checks and history, 2 also hold times

 private:
  void lock_checked(const char* check, uint32_t site);
  void unlock_checked(const char* check, uint32_t site);
  void must_own_checked(const char* check, uint32_t site);
  void must_not_own_checked(const char* check, uint32_t site);
  bool timed_lock();
  uint32_t previous_depth() const;
  void add_history(const char* check, uint32_t site, uint8_t kind, uint32_t depth);
  int format_report(char* out, int room, uint32_t site, const char* message,
                    const char* check) const;
};

// Takes a mutex for the life of a scope: site 1 for the lock, 2 for the
// unlock.
class mutex_guard {
 public:
  mutex_guard(mutex& m, const char* check) : m_(m), check_(check) { m_.lock(check_, 1); }
  ~mutex_guard() { m_.unlock(check_, 2); }
  mutex_guard(const mutex_guard&) = delete;
  mutex_guard& operator=(const mutex_guard&) = delete;

 private:
  mutex& m_;
  const char* check_;
};
