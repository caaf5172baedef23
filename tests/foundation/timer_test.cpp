#include "foundation/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "foundation/clock.h"
#include "foundation/mutex.h"
#include "server/transport/pending_packet.h"
#include "tests/support/python_peer.h"

namespace {

// What the callbacks saw, in order.
std::vector<std::string> calls;

void note_none() { calls.push_back("none"); }
void note_int(int32_t n) { calls.push_back("int " + std::to_string(n)); }
void note_str(const str& a) { calls.push_back("str " + std::string(a.data(), a.length())); }
void note_two(const str& a, const str& b) {
  calls.push_back("two " + std::string(a.data(), a.length()) + "," +
                  std::string(b.data(), b.length()));
}
void note_str_int(const str& a, int32_t n) {
  calls.push_back("str_int " + std::string(a.data(), a.length()) + "," + std::to_string(n));
}
void note_three(const str& a, const str& b, const str& c) {
  calls.push_back("three " + std::string(a.data(), a.length()) + "," +
                  std::string(b.data(), b.length()) + "," + std::string(c.data(), c.length()));
}
int32_t packet_refs_seen = 0;
void note_packet(pending_packet_ref p) {
  packet_refs_seen = p.get()->ref_count;
  calls.push_back("packet");
}

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    single_threaded = false;
    calls.clear();
  }
  // Runs everything on the queue, due or not.
  void drain(timer_queue& q) {
    while (q.wait_id() != 0) q.next();
  }
};

TEST_F(TimerTest, EmptyQueue) {
  timer_queue q;
  uint64_t now = 0;
  uint32_t seq = 77;
  EXPECT_EQ(q.delay(now, seq), -1);
  EXPECT_EQ(seq, 77u);
  EXPECT_NE(now, 0u);
  EXPECT_EQ(q.wait_id(), 0u);
  q.next();  // nothing to run
  EXPECT_TRUE(calls.empty());
}

TEST_F(TimerTest, RunsInDueOrderAndArmingOrderForEqualTimes) {
  timer_queue q;
  timer t[5];
  uint64_t base = now_ns() + seconds_to_ns(100);
  const uint64_t due[5] = {base + 30, base + 10, base + 20, base + 10, base + 10};
  for (int i = 0; i < 5; i++) t[i].callback(q, timer_due{due[i]}, callback_argument(note_int, i));
  EXPECT_EQ(q.entries.size(), 5u);
  drain(q);
  EXPECT_EQ(calls, (std::vector<std::string>{"int 1", "int 3", "int 4", "int 2", "int 0"}));
  for (timer& one : t) EXPECT_FALSE(one.is_armed());
}

TEST_F(TimerTest, DelayAndSequenceOfTheEarliestEntry) {
  timer_queue q;
  timer late, soon, now_one;
  late.callback(q, seconds_to_ns(20), callback_argument(note_none));
  soon.callback(q, ms_to_ns(10000), callback_argument(note_none));
  uint64_t now = 0;
  uint32_t seq = 0;
  int ms = q.delay(now, seq);
  EXPECT_GE(ms, 9990);
  EXPECT_LE(ms, 10000);
  EXPECT_EQ(seq, soon.position->second.sequence);
  EXPECT_EQ(q.wait_id(), seq);
  EXPECT_EQ(soon.seconds_left(), 10);
  EXPECT_EQ(late.seconds_left(now + seconds_to_ns(5)), 15);

  for (int64_t d : {int64_t{0}, int64_t{-5000}}) {
    now_one.callback(q, d, callback_argument(note_none));
    EXPECT_EQ(q.delay(now, seq), 0) << d;
    EXPECT_EQ(seq, now_one.position->second.sequence);
  }
  // Overdue entries count as due, not negative.
  now_one.callback(q, timer_due{now_ns() - 2000000000ull}, callback_argument(note_none));
  EXPECT_EQ(q.delay(now, seq), 0);
  EXPECT_EQ(now_one.seconds_left(), -1);
}

TEST_F(TimerTest, RearmReplacesAndCancelRemoves) {
  timer_queue q;
  timer t;
  EXPECT_EQ(t.seconds_left(), 0);
  t.clear();  // idle: nothing happens
  t.callback(q, seconds_to_ns(50), callback_argument(note_int, 1));
  uint32_t first_seq = q.wait_id();
  t.callback(q, seconds_to_ns(5), callback_argument(note_str, str("again")));
  ASSERT_EQ(q.entries.size(), 1u);
  EXPECT_NE(q.wait_id(), first_seq);
  EXPECT_EQ(t.seconds_left(), 5);
  EXPECT_EQ(t.kind, 2u);
  drain(q);
  EXPECT_EQ(calls, std::vector<std::string>{"str again"});

  t.callback(q, seconds_to_ns(5), callback_argument(note_int, 2));
  EXPECT_TRUE(t.is_armed());
  EXPECT_TRUE(t.is_pending());
  t.clear();
  EXPECT_FALSE(t.is_armed());
  EXPECT_TRUE(q.entries.empty());
  EXPECT_EQ(t.function, nullptr);
  EXPECT_EQ(t.seconds_left(), 0);
}

// Callbacks that touch their own timer while it runs.
timer_queue* self_queue;
timer* self_timer;
int self_runs;
void rearm_self() {
  if (++self_runs < 3) self_timer->callback(*self_queue, 0, callback_argument(rearm_self));
}
void cancel_self(int32_t n) {
  self_timer->clear();  // already idle: nothing to cancel
  calls.push_back("cancelled " + std::to_string(n));
}

TEST_F(TimerTest, CallbackMayRearmOrCancelItsOwnTimer) {
  timer_queue q;
  timer t;
  self_queue = &q;
  self_timer = &t;
  self_runs = 0;
  t.callback(q, 0, callback_argument(rearm_self));
  drain(q);
  EXPECT_EQ(self_runs, 3);
  EXPECT_FALSE(t.is_armed());

  t.callback(q, 0, callback_argument(cancel_self, 9));
  drain(q);
  // The running copy kept its argument although the timer was cleared.
  EXPECT_EQ(calls, std::vector<std::string>{"cancelled 9"});
}

TEST_F(TimerTest, CopiesAreScheduledIndependently) {
  timer_queue q;
  timer a;
  a.callback(q, seconds_to_ns(30), callback_argument(note_int, 5));
  {
    timer b(a);
    ASSERT_TRUE(b.is_armed());
    EXPECT_EQ(q.entries.size(), 2u);
    EXPECT_EQ(b.position->first, a.position->first);
    EXPECT_EQ(b.number, 5);
    timer idle;
    timer c(idle);
    EXPECT_FALSE(c.is_armed());
    c = a;
    EXPECT_EQ(q.entries.size(), 3u);
    c = idle;  // cancels c's own entry only
    EXPECT_EQ(q.entries.size(), 2u);
    timer& same = c;
    c = same;  // self-assignment keeps the entry
    EXPECT_EQ(q.entries.size(), 2u);
  }
  ASSERT_EQ(q.entries.size(), 1u);
  EXPECT_EQ(q.entries.begin()->second.owner, &a);
  drain(q);
  EXPECT_EQ(calls, std::vector<std::string>{"int 5"});
}

TEST_F(TimerTest, EveryKindCallsWithItsArguments) {
  pending_packet* record = new pending_packet;
  pending_packet_ref handle(record);
  {
    std::vector<callback_argument> all;
    all.emplace_back(note_none);
    all.emplace_back(note_str, str("a"));
    all.emplace_back(note_int, -7);
    all.emplace_back(note_two, str("a"), str("b"));
    all.emplace_back(note_str_int, str("s"), 42);
    all.emplace_back(note_three, str("x"), str("y"), str("z"));
    all.emplace_back(note_packet, handle);
    EXPECT_EQ(record->ref_count, 2);
    for (callback_argument& one : all) one.invoke();
    EXPECT_EQ(packet_refs_seen, 3);  // the callee got its own copy
    callback_argument odd(note_int, 1);
    odd.kind = 9;
    odd.invoke();
    callback_argument empty;
    empty.invoke();
    all[6].clear();
    EXPECT_EQ(record->ref_count, 1);
    EXPECT_EQ(all[6].kind, 7u);
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"none", "str a", "int -7", "two a,b", "str_int s,42",
                                             "three x,y,z", "packet"}));
}

// Counts of live callbacks for one function, read from the statistics.
int live_count(const char* name) {
  str stats = callback_functions();
  std::string text(stats.data(), stats.length());
  std::string key = std::string("\"") + name + "\":";
  size_t at = text.find(key);
  if (at == std::string::npos) return -1;
  return std::stoi(text.substr(at + key.size()));
}

void counted_callback(int32_t) {}
void unnamed_callback() {}

TEST_F(TimerTest, LiveCallbacksAreCountedPerFunction) {
  set_callback_name(counted_callback, "keep_alive_timer");
  set_callback_name(unnamed_callback, "not a callback name");
  EXPECT_EQ(live_count("keep_alive_timer"), -1);
  {
    callback_argument one(counted_callback, 1);
    EXPECT_EQ(live_count("keep_alive_timer"), 1);
    callback_argument two(one);
    callback_argument three;
    three = two;
    EXPECT_EQ(live_count("keep_alive_timer"), 3);
    three.clear();
    EXPECT_EQ(live_count("keep_alive_timer"), 2);
    timer_queue q;
    timer t;
    t.callback(q, seconds_to_ns(9), one);
    EXPECT_EQ(live_count("keep_alive_timer"), 3);
    t.clear();
    EXPECT_EQ(live_count("keep_alive_timer"), 2);
    callback_argument other(unnamed_callback);
    str stats = callback_functions();
    std::string text(stats.data(), stats.length());
    EXPECT_EQ(text.rfind("{\"none\":", 0), 0u) << text;
    EXPECT_NE(text.find("\"unknown\":"), std::string::npos) << text;

    // A real JSON reader accepts the statistics object.
    EXPECT_EQ(python_peer::script_output("import json, sys\n"
                                         "d = json.load(sys.stdin)\n"
                                         "print(d['keep_alive_timer'], type(d['none']).__name__)\n",
                                         text),
              "2 int\n");
  }
  EXPECT_EQ(live_count("keep_alive_timer"), 0);  // the entry stays at 0
}

TEST_F(TimerTest, WakeupSignalsAreCounted) {
  wakeup w;
  EXPECT_EQ(w.wait(0), 1);
  EXPECT_EQ(w.wait(1), 1);
  w.signal();
  w.signal();
  EXPECT_EQ(w.wait(4294967295u), 2);
  EXPECT_EQ(w.wait(4294967295u), 2);
  EXPECT_EQ(w.wait(0), 1);

  wakeup other;
  other.signal();  // first use is a signal
  EXPECT_NE(other.id, w.id);
  std::thread([&] { EXPECT_EQ(other.wait(4294967295u), 2); }).join();
}

// The serving thread registers as waiter before it reads the delay, so an
// entry that becomes first in between is never slept past.
TEST_F(TimerTest, NewFirstEntrySignalsTheRegisteredWaiter) {
  timer_queue q;
  wakeup w;
  timer far, near;
  far.callback(q, seconds_to_ns(3600), callback_argument(note_none));
  q.register_wakeup(w);
  uint64_t now;
  uint32_t seq = 0;
  int ms = q.delay(now, seq);
  EXPECT_GT(ms, 3000000);
  near.callback(q, 0, callback_argument(note_none));     // new first entry
  far.callback(q, seconds_to_ns(7200), callback_argument(note_none));  // not first: no signal
  EXPECT_EQ(w.wait(static_cast<uint32_t>(ms)), 2);
  EXPECT_EQ(w.wait(0), 1);
  EXPECT_NE(q.wait_id(), seq);
  q.register_wakeup();
  near.callback(q, -1, callback_argument(note_none));
  EXPECT_EQ(w.wait(0), 1);
}

// The serving loop on its own thread, holding a big mutex as the callback
// thread holds ctrl_run_mutex.
mutex serve_mutex;
std::atomic<bool> serve_stop{false};
timer* serve_far;
void serve_note(int32_t n) {
  serve_mutex.must_own("serve_note", 1);
  calls.push_back("int " + std::to_string(n));
}
void serve_finish(int32_t n) {
  serve_far->clear();
  calls.push_back("finish " + std::to_string(n));
  serve_stop = true;
}

TEST_F(TimerTest, ServingThreadRunsDueCallbacksAndStops) {
  timer_queue q;
  timer far, a, b, c, last;
  serve_far = &far;
  serve_stop = false;
  far.callback(q, seconds_to_ns(30), callback_argument(serve_note, 99));
  a.callback(q, ms_to_ns(2), callback_argument(serve_note, 2));
  b.callback(q, 0, callback_argument(serve_note, 1));
  c.callback(q, ms_to_ns(3), callback_argument(serve_note, 3));
  int passes = 0;
  std::thread server([&] {
    wakeup w;
    serve_mutex.lock("server", 1);
    while (!serve_stop) {
      passes++;
      if (q.wait_for_due(w, serve_mutex, "server")) q.next();
    }
    serve_mutex.unlock("server", 2);
  });
  // Once the thread sleeps on the far entry, an entry due now must wake it.
  for (;;) {
    timer_mutex.lock("test", 1);
    bool sleeping = q.waiter != nullptr && q.entries.size() == 1;
    timer_mutex.unlock("test", 2);
    if (sleeping) break;
    std::this_thread::yield();
  }
  last.callback(q, 0, callback_argument(serve_finish, 4));
  server.join();
  EXPECT_EQ(calls, (std::vector<std::string>{"int 1", "int 2", "int 3", "finish 4"}));
  EXPECT_FALSE(far.is_armed());
  EXPECT_EQ(q.waiter, nullptr);
  EXPECT_GE(passes, 4);
}

}  // namespace
