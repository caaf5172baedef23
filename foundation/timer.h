// Timers: deferred work on the three timer queues, the bound callbacks they
// run, and the wakeups that serving threads sleep on.
//
// A timer is a callback_argument armed on a timer_queue with a due time on
// the monotonic clock. The thread that serves a queue (callback thread for
// ctrl_timer_queue, SIP timer thread, media thread) sleeps on its wakeup
// until the earliest entry is due and runs it holding its side's big mutex
// but not timer_mutex, so a callback may re-arm or destroy its own timer.
//
// timer_mutex guards all queues, their waiters and every timer's place in a
// queue (and the callback_argument of a scheduled timer); any thread may arm
// and cancel. callback_stats_mutex guards the per-function live counts;
// wakeup_mutex (a plain platform mutex) guards the wakeup table.
// Timer objects are owned by whoever embeds them; destroying one cancels it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "foundation/pending_packet_ref.h"
#include "foundation/str.h"

class mutex;
class timer;
class timer_queue;
class wakeup;

// Functions of every kind are kept as this type and cast back on invoke.
using callback_function = void (*)();

class callback_argument {
 public:
  callback_argument();
  explicit callback_argument(void (*fn)());
  callback_argument(void (*fn)(const str&), const str& a1);
  callback_argument(void (*fn)(int32_t), int32_t n);
  callback_argument(void (*fn)(const str&, const str&), const str& a1, const str& a2);
  callback_argument(void (*fn)(const str&, int32_t), const str& a1, int32_t n);
  callback_argument(void (*fn)(const str&, const str&, const str&), const str& a1, const str& a2,
                    const str& a3);
  callback_argument(void (*fn)(pending_packet_ref), const pending_packet_ref& p);
  callback_argument(const callback_argument& other);
  callback_argument& operator=(const callback_argument& other);
  ~callback_argument();

  void clear();   // drops function and arguments; the kind stays
  void invoke();  // calls the function with its bound arguments

  uint32_t kind = 1;                    // 1-7, which arguments are bound
  callback_function function = nullptr;  // null when none
  str arg1;
  str arg2;
  str arg3;
  int32_t number = 0;
  pending_packet_ref packet;
};

// An absolute due time in monotonic ns, to arm a timer at a fixed moment.
struct timer_due {
  uint64_t ns;
};

struct timer_entry {
  timer* owner;
  uint32_t sequence;  // from timer_sequence; tells a re-armed first entry apart
};

using timer_entries = std::multimap<int64_t, timer_entry>;  // by due ns, then arming order

class timer : public callback_argument {
 public:
  timer();
  timer(const timer& other);  // scheduled copy at the same due time
  timer& operator=(const timer& other);
  ~timer();

  // Arm, replacing a pending run; a delay of 0 or less is due at once.
  void callback(timer_queue& queue, int64_t delay_ns, const callback_argument& cb);
  void callback(timer_queue& queue, timer_due due, const callback_argument& cb);
  void clear();  // cancel: no effect on an idle timer

  int seconds_left();  // whole seconds until due, 0 when idle
  int seconds_left(uint64_t now);
  bool is_armed();  // scheduled on a queue
  bool is_pending() { return is_armed(); }

  timer_queue* queue = nullptr;  // set exactly while scheduled
  timer_entries::iterator position;

 private:
  friend class timer_queue;
  void clear_nolock();
  void schedule(timer_queue& q, int64_t due, const callback_argument& cb);
};

class timer_queue {
 public:
  timer_queue() = default;
  ~timer_queue();  // leaves its timers idle
  timer_queue(const timer_queue&) = delete;
  timer_queue& operator=(const timer_queue&) = delete;

  // ms until the earliest entry is due (0 when due), -1 when empty; now gets
  // the clock and sequence the earliest entry's number (untouched when empty).
  int delay(uint64_t& now, uint32_t& sequence);
  uint32_t wait_id();  // sequence of the earliest entry, 0 when empty
  void next();         // runs the earliest entry, whether due or not

  void register_wakeup(wakeup& w);  // the wakeup that a new first entry signals
  void register_wakeup();           // none

  // One pass of a serving thread that holds big (its side's mutex): sleeps
  // until the earliest entry is due, a new first entry arrives or a signal
  // comes, with big released meanwhile. True when the entry that was earliest
  // is now due and still first: the caller then runs next().
  bool wait_for_due(wakeup& w, mutex& big, const char* check);

  timer_entries entries;
  wakeup* waiter = nullptr;

 private:
  friend class timer;
  void insert(int64_t due, timer_entry entry, timer& t);
  void trigger_wakeup_nolock();
};

// A numbered condition with a count of pending signals. Any thread may
// signal; one thread waits. Each signal ends one wait, also a later one.
class wakeup {
 public:
  wakeup() = default;
  ~wakeup();
  wakeup(const wakeup&) = delete;
  wakeup& operator=(const wakeup&) = delete;

  void signal();
  int wait(uint32_t ms);  // 2 signalled, 1 timed out, 0 wait error

  uint32_t id = 0;  // 0 until first use
};

extern mutex timer_mutex;
extern mutex callback_stats_mutex;
extern timer_queue ctrl_timer_queue;   // callback thread, under ctrl_run_mutex
extern timer_queue sip_timer_queue;    // SIP timer thread, under srv_run_mutex
extern timer_queue media_timer_queue;  // media thread, under srv_run_mutex
extern std::atomic<uint32_t> live_timer_count;

// Statistics: "{"none":n,"<name>":n,...}" in order of the function pointer.
str callback_functions();

// Gives a callback function its statistics name. Only the fixed names of
// the system's timer callbacks are taken; any other function shows as
// "unknown".
void set_callback_name_raw(callback_function fn, const char* name);
template <typename F>
void set_callback_name(F* fn, const char* name) {
  set_callback_name_raw(reinterpret_cast<callback_function>(fn), name);
}
