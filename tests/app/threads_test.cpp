#include "app/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/clock.h"
#include "foundation/timer.h"
#include "start_test_util.h"

namespace {

std::atomic<int> runs{0};
void count_run() { runs++; }

class CallbackThread : public ::testing::Test {
 protected:
  void SetUp() override {
    single_threaded = false;
    runs = 0;
    ctrl_run_mutex.lock("CallbackThread", 1);  // as the callback thread holds it
  }
  void TearDown() override { ctrl_run_mutex.unlock("CallbackThread", 2); }
  timer_queue queue;
  wakeup waiter;
};

TEST_F(CallbackThread, EntryDueAtOnceRunsWithoutWaiting) {
  timer t;
  t.callback(queue, 0, callback_argument(count_run));
  EXPECT_TRUE(cthread_pass(queue, waiter));
  EXPECT_EQ(runs.load(), 1);
  EXPECT_FALSE(t.is_armed());
}

TEST_F(CallbackThread, LaterEntryRunsWhenDue) {
  timer t;
  t.callback(queue, ms_to_ns(30), callback_argument(count_run));
  uint64_t before = now_ns();
  EXPECT_TRUE(cthread_pass(queue, waiter));
  EXPECT_EQ(runs.load(), 1);
  EXPECT_GE(now_ns() - before, static_cast<uint64_t>(ms_to_ns(25)));
}

// The entry is re-armed for later while the pass waits for it: the pass
// wakes, finds a different earliest entry and runs nothing.
TEST_F(CallbackThread, EntryReArmedLaterWhileWaitingDoesNotRunEarly) {
  timer t;
  t.callback(queue, ms_to_ns(200), callback_argument(count_run));
  std::thread rearm([&] {
    usleep(20000);
    t.callback(queue, seconds_to_ns(60), callback_argument(count_run));
  });
  EXPECT_FALSE(cthread_pass(queue, waiter));
  rearm.join();
  EXPECT_EQ(runs.load(), 0);
  EXPECT_TRUE(t.is_armed());
  t.clear();
}

// An entry added from another thread while the queue is empty ends the
// open-ended wait.
TEST_F(CallbackThread, InsertIntoEmptyQueueWakesThePass) {
  timer t;
  std::thread arm([&] {
    usleep(20000);
    t.callback(queue, 0, callback_argument(count_run));
  });
  bool ran = cthread_pass(queue, waiter);
  arm.join();
  if (!ran) ran = cthread_pass(queue, waiter);  // woken first, runs on the next pass
  EXPECT_TRUE(ran);
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
