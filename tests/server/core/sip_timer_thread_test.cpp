// The SIP timer thread's pass: a down message posted while its queue is
// empty wakes it, and a timer cancelled while it waits is not run. The
// passes run on a thread of the test, as the SIP timer thread runs them,
// with srv_run_mutex held.
#include "server/core/sip_timer_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bus/soap_queues.h"
#include "foundation/clock.h"
#include "foundation/run_mutexes.h"
#include "foundation/timer.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/call_port/port_table.h"
#include "tests/support/test_util.h"

namespace {

std::atomic<int> dispatched{0};
std::atomic<int> timer_runs{0};
void count_timer_run() { timer_runs++; }

class SipTimerThread : public ::testing::Test {
 protected:
  void SetUp() override {
    single_threaded = false;
    dispatched = 0;
    timer_runs = 0;
    down_dispatcher = [](const str&) {
      dispatched++;
      return false;
    };
  }
  void TearDown() override { down_dispatcher = nullptr; }
};

// Runs passes of the SIP timer queue on a thread of its own until done()
// holds; finished becomes ready then.
template <typename Done>
void run_passes_until(Done done, std::future<void>& finished) {
  std::promise<void> promise;
  finished = promise.get_future();
  std::thread([done, p = std::move(promise)]() mutable {
    wakeup waiter;
    srv_run_mutex.lock("sip_timer_pass test", 1);
    while (!done()) sip_timer_pass(sip_timer_queue, waiter);
    srv_run_mutex.unlock("sip_timer_pass test", 2);
    p.set_value();
  }).detach();
}

TEST_F(SipTimerThread, DownPostIntoAnEmptyTimerQueueIsHandledWithoutOtherTimers) {
  ASSERT_TRUE(sip_timer_queue.entries.empty());
  std::future<void> finished;
  run_passes_until([] { return dispatched.load() == 1; }, finished);
  usleep(50000);  // the pass is now waiting without a time limit
  kadmel_post(str("message"));
  kadmel_flush();  // arms the drain, which signals the waiting pass
  bool done = finished.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!done) {
    // The wake-up was lost: a due entry ends the wait, so the test still
    // stops by itself.
    timer rescue;
    rescue.callback(sip_timer_queue, 0, callback_argument(count_timer_run));
    finished.wait();
  }
  EXPECT_TRUE(done) << "the arming of the drain did not wake the pass";
  EXPECT_EQ(dispatched.load(), 1);
}

TEST_F(SipTimerThread, TimerCancelledWhileThePassWaitsIsNotRun) {
  timer_queue queue;
  timer cancelled;
  cancelled.callback(queue, ms_to_ns(300), callback_argument(count_timer_run));
  wakeup waiter;
  srv_run_mutex.lock("SipTimerThread", 1);
  std::thread canceller([&] {
    usleep(30000);
    cancelled.clear();
  });
  EXPECT_FALSE(sip_timer_pass(queue, waiter)) << "the cancelled entry is not run";
  canceller.join();
  EXPECT_EQ(timer_runs.load(), 0);
  // The next pass reads the next delay: a due entry runs.
  timer due;
  due.callback(queue, 0, callback_argument(count_timer_run));
  EXPECT_TRUE(sip_timer_pass(queue, waiter));
  EXPECT_EQ(timer_runs.load(), 1);
  srv_run_mutex.unlock("SipTimerThread", 2);
}

TEST_F(SipTimerThread, EachPassFlushesTheUpQueue) {
  timer_queue queue;
  timer due;
  due.callback(queue, 0, callback_argument(count_timer_run));
  size_t before = ctrl_timer_queue.entries.size();
  srv_run_mutex.lock("SipTimerThread", 1);
  out_post(str("event"));
  ctrl_run_mutex.lock("SipTimerThread", 3);
  ctrl_timer_queue.next();  // the control side drains what the post armed
  ctrl_run_mutex.unlock("SipTimerThread", 4);
  EXPECT_EQ(ctrl_timer_queue.entries.size(), before);
  wakeup waiter;
  EXPECT_TRUE(sip_timer_pass(queue, waiter));
  EXPECT_EQ(ctrl_timer_queue.entries.size(), before + 1) << "the pass's flush armed the drain again";
  srv_run_mutex.unlock("SipTimerThread", 2);
}

TEST(CallPortTable, SlotsZeroTo1023) {
  reserve_call_ports();
  EXPECT_NE(call_port_at(0), nullptr);
  EXPECT_NE(call_port_at(1023), nullptr);
  EXPECT_EQ(call_port_at(1024), nullptr);
  EXPECT_EQ(call_port_at(-1), nullptr);
  EXPECT_EQ(call_port_at(1023) - call_port_at(0), 1023) << "one table, never resized";
  call_port* first = call_port_at(0);
  reserve_call_ports();
  EXPECT_EQ(call_port_at(0), first);
  for (int32_t i : {0, 1023}) EXPECT_EQ(call_port_at(i)->port_index, -1) << "empty at start";
}

}  // namespace
