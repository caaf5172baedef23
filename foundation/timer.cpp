#include "foundation/timer.h"

#include <pthread.h>

#include <cerrno>
#include <cstring>

#include "foundation/clock.h"
#include "foundation/mutex.h"

mutex timer_mutex;
mutex callback_stats_mutex;
timer_queue ctrl_timer_queue;
timer_queue sip_timer_queue;
timer_queue media_timer_queue;
std::atomic<uint32_t> live_timer_count{0};

namespace {

// Guarded by timer_mutex; shared by all queues, never 0.
uint32_t timer_sequence = 1;

// The tables below are made on first use and never destroyed, so callbacks
// and wakeups held by other globals stay usable while the process exits.

// Guarded by callback_stats_mutex.
uint32_t callbacks_without_function = 0;

std::map<callback_function, uint32_t>& callback_counts() {
  static auto* counts = new std::map<callback_function, uint32_t>;
  return *counts;
}

std::map<callback_function, const char*>& callback_names() {
  static auto* names = new std::map<callback_function, const char*>;
  return *names;
}

// Statistics names of the system's timer callbacks.
const char* const known_callback_names[] = {
    "call_port::cleanup_hangup", "call_port::ack_no_ok_timeout", "call_port::rtp_hangup",
    "call_port::abs_hangup", "call_port::erase_call_port", "call_port::send_rtcp_update",
    "call_port::next_rtp_batch", "call_port::restart_rtp_clock", "http_request::remove_session",
    "http_request::remove_http", "http_request::resume", "http_request::websocket_refresh",
    "clear_http", "clear_sip_tcp", "bw_sip_udp_expires", "bw_sip_tcp_expires", "bw_http_expires",
    "http_set_port", "notification_callback", "keep_alive_timer", "domain_acme", "system_acme",
    "performance_probe", "execute_system_timeout", "resource_usage::do_tick",
    "route_pending_packet", "pending_packet_timeout", "resend_packet",
    "dns_resolver::unregister_entry", "dns_resolver::resend_request",
    "webclient::close_connection", "webclient::timeout_connection", "timeout_callback",
    "obj_callback_function", "remove_registration", "trunk::refresh_procedure",
    "soap_dns_result_available", "tls::session_delete", "email_client::retry_sending",
};

void count_function(callback_function fn) {
  callback_stats_mutex.lock("count_function", 1);
  if (fn)
    callback_counts()[fn]++;
  else
    callbacks_without_function++;
  callback_stats_mutex.unlock("count_function", 2);
}

void uncount_function(callback_function fn) {
  callback_stats_mutex.lock("uncount_function", 1);
  if (fn) {
    auto it = callback_counts().find(fn);
    if (it != callback_counts().end() && it->second > 0) it->second--;
  } else if (callbacks_without_function > 0) {
    callbacks_without_function--;
  }
  callback_stats_mutex.unlock("uncount_function", 2);
}

void move_count(callback_function from, callback_function to) {
  if (from == to) return;
  callback_stats_mutex.lock("move_count", 1);
  if (from) {
    auto it = callback_counts().find(from);
    if (it != callback_counts().end() && it->second > 0) it->second--;
  } else if (callbacks_without_function > 0) {
    callbacks_without_function--;
  }
  if (to)
    callback_counts()[to]++;
  else
    callbacks_without_function++;
  callback_stats_mutex.unlock("move_count", 2);
}

// The wakeup table: a plain platform mutex, because wakeups are signalled
// from inside log_mutex and timer_mutex and must take nothing checked.
struct wakeup_slot {
  pthread_cond_t cond;
  uint32_t pending;  // signals not yet consumed by a wait
};

pthread_mutex_t wakeup_mutex = PTHREAD_MUTEX_INITIALIZER;
uint32_t wakeup_next_id = 1;

std::map<uint32_t, wakeup_slot>& wakeup_table() {
  static auto* table = new std::map<uint32_t, wakeup_slot>;
  return *table;
}

// With wakeup_mutex held. Waits run on the monotonic clock, so setting the
// wall clock neither ends nor stretches them.
wakeup_slot& prepare_wakeup(uint32_t& id) {
  if (id != 0) {
    auto found = wakeup_table().find(id);
    if (found != wakeup_table().end()) return found->second;
  } else {
    id = wakeup_next_id++;
  }
  wakeup_slot& slot = wakeup_table()[id];
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&slot.cond, &attr);
  pthread_condattr_destroy(&attr);
  slot.pending = 0;
  return slot;
}

}  // namespace

// ---- callback_argument ----

callback_argument::callback_argument() { count_function(nullptr); }

callback_argument::callback_argument(void (*fn)()) : kind(1), function(fn) {
  count_function(function);
}

callback_argument::callback_argument(void (*fn)(const str&), const str& a1)
    : kind(2), function(reinterpret_cast<callback_function>(fn)), arg1(a1) {
  count_function(function);
}

callback_argument::callback_argument(void (*fn)(int32_t), int32_t n)
    : kind(3), function(reinterpret_cast<callback_function>(fn)), number(n) {
  count_function(function);
}

callback_argument::callback_argument(void (*fn)(const str&, const str&), const str& a1,
                                     const str& a2)
    : kind(4), function(reinterpret_cast<callback_function>(fn)), arg1(a1), arg2(a2) {
  count_function(function);
}

callback_argument::callback_argument(void (*fn)(const str&, int32_t), const str& a1, int32_t n)
    : kind(5), function(reinterpret_cast<callback_function>(fn)), arg1(a1), number(n) {
  count_function(function);
}

callback_argument::callback_argument(void (*fn)(const str&, const str&, const str&),
                                     const str& a1, const str& a2, const str& a3)
    : kind(6), function(reinterpret_cast<callback_function>(fn)), arg1(a1), arg2(a2), arg3(a3) {
  count_function(function);
}

callback_argument::callback_argument(void (*fn)(pending_packet_ref), const pending_packet_ref& p)
    : kind(7), function(reinterpret_cast<callback_function>(fn)), packet(p) {
  count_function(function);
}

callback_argument::callback_argument(const callback_argument& other)
    : kind(other.kind),
      function(other.function),
      arg1(other.arg1),
      arg2(other.arg2),
      arg3(other.arg3),
      number(other.number),
      packet(other.packet) {
  count_function(function);
}

callback_argument& callback_argument::operator=(const callback_argument& other) {
  if (this == &other) return *this;
  move_count(function, other.function);
  kind = other.kind;
  function = other.function;
  arg1 = other.arg1;
  arg2 = other.arg2;
  arg3 = other.arg3;
  number = other.number;
  packet = other.packet;
  return *this;
}

callback_argument::~callback_argument() { uncount_function(function); }

void callback_argument::clear() {
  move_count(function, nullptr);
  function = nullptr;
  arg1.clear();
  arg2.clear();
  arg3.clear();
  packet.reset();
}

void callback_argument::invoke() {
  if (!function) return;
  switch (kind) {
    case 1:
      function();
      break;
    case 2:
      reinterpret_cast<void (*)(const str&)>(function)(arg1);
      break;
    case 3:
      reinterpret_cast<void (*)(int32_t)>(function)(number);
      break;
    case 4:
      reinterpret_cast<void (*)(const str&, const str&)>(function)(arg1, arg2);
      break;
    case 5:
      reinterpret_cast<void (*)(const str&, int32_t)>(function)(arg1, number);
      break;
    case 6:
      reinterpret_cast<void (*)(const str&, const str&, const str&)>(function)(arg1, arg2, arg3);
      break;
    case 7:
      reinterpret_cast<void (*)(pending_packet_ref)>(function)(packet);
      break;
    default:
      break;
  }
}

// ---- timer ----

timer::timer() { live_timer_count.fetch_add(1, std::memory_order_relaxed); }

timer::timer(const timer& other) : callback_argument() {
  live_timer_count.fetch_add(1, std::memory_order_relaxed);
  timer_mutex.lock("timeout", 1);
  if (other.queue) schedule(*other.queue, other.position->first, other);
  timer_mutex.unlock("timeout", 2);
}

timer& timer::operator=(const timer& other) {
  if (this == &other) return *this;
  timer_mutex.lock("operator=", 1);
  clear_nolock();
  if (other.queue) schedule(*other.queue, other.position->first, other);
  timer_mutex.unlock("operator=", 2);
  return *this;
}

timer::~timer() {
  clear();
  live_timer_count.fetch_sub(1, std::memory_order_relaxed);
}

void timer::clear_nolock() {
  timer_mutex.must_own("clear_nolock", 1);
  if (queue) {
    queue->entries.erase(position);
    queue = nullptr;
  }
  callback_argument::clear();
}

void timer::schedule(timer_queue& q, int64_t due, const callback_argument& cb) {
  timer_entry entry{this, timer_sequence++};
  if (timer_sequence == 0) timer_sequence = 1;
  queue = &q;
  q.insert(due, entry, *this);
  callback_argument::operator=(cb);
}

void timer::callback(timer_queue& q, int64_t delay_ns, const callback_argument& cb) {
  timer_mutex.lock("callback", 1);
  clear_nolock();
  int64_t due = static_cast<int64_t>(now_ns());
  if (delay_ns > 0) due += delay_ns;
  schedule(q, due, cb);
  timer_mutex.unlock("callback", 2);
}

void timer::callback(timer_queue& q, timer_due due, const callback_argument& cb) {
  timer_mutex.lock("callback", 1);
  clear_nolock();
  schedule(q, static_cast<int64_t>(due.ns), cb);
  timer_mutex.unlock("callback", 2);
}

void timer::clear() {
  timer_mutex.lock("clear", 1);
  clear_nolock();
  timer_mutex.unlock("clear", 2);
}

int timer::seconds_left() { return seconds_left(now_ns()); }

int timer::seconds_left(uint64_t now) {
  timer_mutex.lock("seconds_left", 1);
  int left = 0;
  if (queue) left = (ns_diff_ms(static_cast<uint64_t>(position->first), now) + 500) / 1000;
  timer_mutex.unlock("seconds_left", 2);
  return left;
}

bool timer::is_armed() {
  timer_mutex.lock("is_armed", 1);
  bool armed = queue != nullptr;
  timer_mutex.unlock("is_armed", 2);
  return armed;
}

// ---- timer_queue ----

timer_queue::~timer_queue() {
  timer_mutex.lock("~timer_queue", 1);
  for (auto& e : entries) e.second.owner->queue = nullptr;
  entries.clear();
  waiter = nullptr;
  timer_mutex.unlock("~timer_queue", 2);
}

void timer_queue::insert(int64_t due, timer_entry entry, timer& t) {
  timer_mutex.must_own("insert", 1);
  // Equal due times keep their arming order: a multimap inserts after its
  // equal keys.
  t.position = entries.emplace(due, entry);
  if (t.position == entries.begin()) trigger_wakeup_nolock();
}

void timer_queue::trigger_wakeup_nolock() {
  timer_mutex.must_own("trigger_wakeup_nolock", 1);
  if (waiter) waiter->signal();
}

int timer_queue::delay(uint64_t& now, uint32_t& sequence) {
  timer_mutex.lock("delay", 1);
  now = clock_ns();
  int ms = -1;
  if (!entries.empty()) {
    auto first = entries.begin();
    sequence = first->second.sequence;
    ms = ns_diff_ms(static_cast<uint64_t>(first->first), now);
    if (ms < 0) ms = 0;
  }
  timer_mutex.unlock("delay", 2);
  return ms;
}

uint32_t timer_queue::wait_id() {
  timer_mutex.lock("wait_id", 1);
  uint32_t id = entries.empty() ? 0 : entries.begin()->second.sequence;
  timer_mutex.unlock("wait_id", 2);
  return id;
}

void timer_queue::next() {
  timer_mutex.lock("next", 1);
  if (entries.empty()) {
    timer_mutex.unlock("next", 2);
    return;
  }
  auto first = entries.begin();
  timer* t = first->second.owner;
  callback_argument run(*t);
  t->queue = nullptr;
  t->callback_argument::clear();
  entries.erase(first);
  timer_mutex.unlock("next", 3);
  run.invoke();
}

void timer_queue::register_wakeup(wakeup& w) {
  timer_mutex.lock("register_wakeup", 1);
  waiter = &w;
  timer_mutex.unlock("register_wakeup", 2);
}

void timer_queue::register_wakeup() {
  timer_mutex.lock("register_wakeup", 1);
  waiter = nullptr;
  timer_mutex.unlock("register_wakeup", 2);
}

bool timer_queue::wait_for_due(wakeup& w, mutex& big, const char* check) {
  // The waiter is registered before the delay is read: an entry that becomes
  // first after that read signals the wakeup, and the counted signal ends the
  // wait at once instead of sleeping past the new entry.
  register_wakeup(w);
  uint64_t now = 0;
  uint32_t sequence = 0;
  int ms = delay(now, sequence);
  int woke = 1;
  if (ms != 0) {
    big.unlock(check, 2);
    woke = w.wait(static_cast<uint32_t>(ms));
    big.lock(check, 1);
  }
  register_wakeup();
  return woke == 1 && sequence != 0 && wait_id() == sequence;
}

// ---- wakeup ----

wakeup::~wakeup() {
  pthread_mutex_lock(&wakeup_mutex);
  if (id != 0) {
    auto it = wakeup_table().find(id);
    if (it != wakeup_table().end()) {
      pthread_cond_destroy(&it->second.cond);
      wakeup_table().erase(it);
    }
  }
  pthread_mutex_unlock(&wakeup_mutex);
}

void wakeup::signal() {
  pthread_mutex_lock(&wakeup_mutex);
  wakeup_slot& slot = prepare_wakeup(id);
  slot.pending++;
  pthread_cond_signal(&slot.cond);
  pthread_mutex_unlock(&wakeup_mutex);
}

int wakeup::wait(uint32_t ms) {
  pthread_mutex_lock(&wakeup_mutex);
  wakeup_slot& slot = prepare_wakeup(id);
  int result;
  for (;;) {
    if (slot.pending > 0) {
      slot.pending--;
      result = 2;
      break;
    }
    struct timespec deadline = deadline_after_ms(ms);
    int r = pthread_cond_timedwait(&slot.cond, &wakeup_mutex, &deadline);
    if (r == ETIMEDOUT) {
      result = 1;
      break;
    }
    if (r != 0) {
      result = 0;
      break;
    }
  }
  pthread_mutex_unlock(&wakeup_mutex);
  return result;
}

// ---- statistics ----

void set_callback_name_raw(callback_function fn, const char* name) {
  if (!fn || !name) return;
  for (const char* known : known_callback_names) {
    if (strcmp(known, name) == 0) {
      callback_stats_mutex.lock("set_callback_name", 1);
      callback_names()[fn] = known;
      callback_stats_mutex.unlock("set_callback_name", 2);
      return;
    }
  }
}

str callback_functions() {
  callback_stats_mutex.lock("callback_functions", 1);
  str items = str::format("\"none\":%d", fmt_int(static_cast<int>(callbacks_without_function)));
  for (const auto& [fn, count] : callback_counts()) {
    auto named = callback_names().find(fn);
    const char* name = named == callback_names().end() ? "unknown" : named->second;
    items += str::format(",%j:%d", fmt_str(str(name)), fmt_int(static_cast<int>(count)));
  }
  callback_stats_mutex.unlock("callback_functions", 2);
  return str::format("{%s}", fmt_str(items));
}
