// mutex: a named recursive mutex with ownership checks and a history of its
// last 128 lock, unlock and check events.
//
// Every lock, unlock and check passes the calling function's own name and a
// site number (1 for the lock, 2, 3, ... for the unlocks at different exits).
// Until start_threads clears single_threaded, every operation returns at once:
// static initialisers and start-up code run unlocked, and a mutex may be used
// before its own constructor has run.
#pragma once

#include <pthread.h>
#include <cstdint>

extern bool single_threaded;

class mutex {
 public:
  mutex();
  ~mutex();
  mutex(const mutex&) = delete;
  mutex& operator=(const mutex&) = delete;

  void lock(const char* check, uint32_t site);
  void unlock(const char* check, uint32_t site);
  void must_own(const char* check, uint32_t site);
  void must_not_own(const char* check, uint32_t site);
  void set_check_level(uint32_t level);
  void set_name(const char* name);

  pthread_mutex_t platform;  // recursive
  pthread_t owner;           // written only while check_level > 0
  uint64_t locked_at;        // monotonic ns of the latest lock, check_level >= 2
  const char* name;
  const char* history_function[128];
  uint32_t history_site[128];
  uint32_t history_depth[128];
  uint8_t history_kind[128];  // 0 lock or unlock, 1 ownership check
  uint64_t history_time[128];
  uint32_t history_count;
  uint32_t history_next;
  uint32_t check_level;
};

// Takes a mutex for the life of a scope.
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
