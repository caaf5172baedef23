#include "foundation/mutex.h"

#include <cstring>

bool single_threaded = true;

mutex::mutex()
    : owner(), locked_at(0), name(nullptr), history_count(0), history_next(0), check_level(0) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&platform, &attr);
  pthread_mutexattr_destroy(&attr);
  memset(history_time, 0, sizeof history_time);
}

mutex::~mutex() { pthread_mutex_destroy(&platform); }

void mutex::lock(const char*, uint32_t) {
  if (single_threaded) return;
  pthread_mutex_lock(&platform);
}

void mutex::unlock(const char*, uint32_t) {
  if (single_threaded) return;
  pthread_mutex_unlock(&platform);
}

void mutex::must_own(const char*, uint32_t) {}
void mutex::must_not_own(const char*, uint32_t) {}
void mutex::set_check_level(uint32_t level) { check_level = level; }
void mutex::set_name(const char* n) { name = n; }
