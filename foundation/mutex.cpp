#include "foundation/mutex.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "foundation/clock.h"
#include "foundation/log.h"

bool single_threaded = true;

namespace {

constexpr uint32_t history_mask = mutex_history_size - 1;
constexpr uint32_t lock_attempts = 1502;  // 10 ms apart: about 15 seconds
constexpr int hold_alert_ms = 500;

// Room for one alert with a full history (names are cut at 100 bytes).
constexpr int alert_room = 20480;

uint64_t self_id() { return static_cast<uint64_t>(pthread_self()); }

// must_not_own reads the owner without holding the mutex.
uint64_t load_owner(const uint64_t& owner) { return __atomic_load_n(&owner, __ATOMIC_RELAXED); }
void store_owner(uint64_t& owner, uint64_t id) { __atomic_store_n(&owner, id, __ATOMIC_RELAXED); }

void sleep_10ms() {
  struct timespec want = {0, 10000000L};
  struct timespec left;
  while (nanosleep(&want, &left) != 0 && errno == EINTR) want = left;
}

// Plain descriptor I/O: the alert path must not allocate, because the pool
// that backs operator new locks a mutex of its own.
void append_alert(const char* text, int n) {
  if (n <= 0) return;
  int fd = open("mutex.txt", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  while (n > 0) {
    ssize_t w = write(fd, text, static_cast<size_t>(n));
    if (w < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text += w;
    n -= static_cast<int>(w);
  }
  close(fd);
}

// snprintf that never runs past the room and reports what it really wrote.
int put(char* out, int room, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int put(char* out, int room, const char* fmt, ...) {
  if (room <= 1) return 0;
  va_list args;
  va_start(args, fmt);
  int n = vsnprintf(out, static_cast<size_t>(room), fmt, args);
  va_end(args);
  if (n < 0) return 0;
  return n < room ? n : room - 1;
}

const char* text_or_blank(const char* s) { return s ? s : ""; }

}  // namespace

uint64_t (*mutex_clock_ns)() = clock_ns;
void (*mutex_retry_pause)() = sleep_10ms;

#ifndef PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP
mutex::mutex() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&platform, &attr);
  pthread_mutexattr_destroy(&attr);
}
#endif

// The platform mutex is left intact: it holds no resources, and the
// destructors of other globals (or threads still running) may lock it while
// the process exits.
mutex::~mutex() {
  if (check_level > 0 && history_count > 0 && previous_depth() > 0)
    report(0, "Destructor called when mutex still locked", nullptr);
}

void mutex::set_check_level(uint32_t level) {
  if (!single_threaded) {
    if (level != check_level && should_log(log_cat_general, 2)) {
      log_add_message_global(
          log_cat_general, 2, 0,
          str::format("Check level %d of mutex %s refused: the threads are running",
                      fmt_int(static_cast<int>(level)), fmt_cstring(name ? name : "(unnamed)")),
          empty_str);
    }
    return;
  }
  check_level = level;
}

void mutex::set_name(const char* n) { name = n; }

uint32_t mutex::previous_depth() const {
  return history_depth[(history_next + history_mask) & history_mask];
}

void mutex::add_history(const char* check, uint32_t site, uint8_t kind, uint32_t depth) {
  history_function[history_next] = check;
  history_site[history_next] = site;
  history_kind[history_next] = kind;
  history_depth[history_next] = depth;
  if (history_count < mutex_history_size) history_count++;
  history_next = (history_next + 1) & history_mask;
}

bool mutex::timed_lock() {
  for (uint32_t attempt = 0; attempt < lock_attempts; attempt++) {
    int r = pthread_mutex_trylock(&platform);
    if (r == 0) return true;
    if (r != EBUSY) return false;
    mutex_retry_pause();
  }
  return false;
}

void mutex::lock_checked(const char* check, uint32_t site) {
  if (!timed_lock()) {
    report(site, "Locking the mutex timed out", check);
    pthread_mutex_lock(&platform);
  }
  store_owner(owner, self_id());
  add_history(check, site, 0, history_count == 0 ? 1 : previous_depth() + 1);
  locked_at = check_level >= 2 ? mutex_clock_ns() : 0;
}

void mutex::unlock_checked(const char* check, uint32_t site) {
  // Alerts found while holding the mutex are written after it is released,
  // so other threads do not wait on file I/O.
  char alert[alert_room];
  int used = 0;
  if (history_count == 0)
    used += format_report(alert + used, alert_room - used, site,
                          "Unlocking without previous locking", check);
  if (check_level >= 2 && locked_at != 0 && ns_diff_ms(mutex_clock_ns(), locked_at) > hold_alert_ms)
    used += format_report(alert + used, alert_room - used, site,
                          "Mutex was locked for more than 500 ms", check);
  // An unbalanced unlock records depth 0 rather than wrapping, so the owner
  // is still cleared by the next balanced pair.
  uint32_t before = history_count == 0 ? 0 : previous_depth();
  uint32_t depth = before == 0 ? 0 : before - 1;
  add_history(check, site, 0, depth);
  if (depth == 0) {
    store_owner(owner, 0);
    locked_at = 0;
  }
  if (pthread_mutex_unlock(&platform) != 0)
    used += format_report(alert + used, alert_room - used, site, "Unlocking the mutex failed",
                          check);
  append_alert(alert, used);
}

void mutex::must_own_checked(const char* check, uint32_t site) {
  if (load_owner(owner) != self_id()) {
    report(site, "Must own", check);
    return;
  }
  history_time[history_next] = check_level >= 2 ? mutex_clock_ns() : 0;
  add_history(check, site, 1, history_count == 0 ? 0 : previous_depth());
}

void mutex::must_not_own_checked(const char* check, uint32_t site) {
  if (load_owner(owner) == self_id()) report(site, "Must not own", check);
}

void mutex::report(uint32_t site, const char* message, const char* check) {
  char alert[alert_room];
  append_alert(alert, format_report(alert, alert_room, site, message, check));
}

int mutex::format_report(char* out, int room, uint32_t site, const char* message,
                         const char* check) const {
  int n = 0;
  int s = static_cast<int>(site);
  if (message && check)
    n += put(out + n, room - n, "%s: %.100s %d\r\n", message, check, s);
  else
    n += put(out + n, room - n, "Alert: %s %d\r\n", text_or_blank(message), s);
  if (name) n += put(out + n, room - n, "Name: %.100s\r\n", name);
  n += put(out + n, room - n, "Time: %llu\r\n", static_cast<unsigned long long>(now_ms() / 1000));
  n += put(out + n, room - n, "PID: %d\r\n", static_cast<int>(getpid()));
  for (uint32_t i = 0; i < history_count; i++) {
    uint32_t at = (history_next - 1 - i) & history_mask;
    const char* fn = text_or_blank(history_function[at]);
    int entry_site = static_cast<int>(history_site[at]);
    if (history_kind[at] == 1 && history_time[at] != 0 && locked_at != 0)
      n += put(out + n, room - n, "  [T] %d %.100s:%d\r\n",
               ns_diff_ms(history_time[at], locked_at), fn, entry_site);
    else if (history_kind[at] == 1)
      n += put(out + n, room - n, "  [T] %.100s:%d\r\n", fn, entry_site);
    else
      n += put(out + n, room - n, "  [%d] %.100s:%d\r\n", static_cast<int>(history_depth[at]), fn,
               entry_site);
  }
  return n;
}
