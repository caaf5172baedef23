// The two queues between the halves: posting order, what a flush arms, and
// messages posted while a drain runs. The drains run here on the test's
// thread, as the timer threads would run them, with the receiving side's big
// mutex held; each test program run starts with both queues empty.
#include "bus/soap_queues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/mutex.h"
#include "foundation/run_mutexes.h"
#include "foundation/timer.h"
#include "tests/support/test_util.h"

namespace {

std::vector<std::string> handled_down;
std::vector<std::string> handled_up;

bool record_down(const str& message) {
  handled_down.push_back(to_std(message));
  return false;
}
void record_up(const str& message) { handled_up.push_back(to_std(message)); }

class SoapQueues : public ::testing::Test {
 protected:
  void SetUp() override {
    single_threaded = false;
    // Nothing of an earlier test stays armed or waiting.
    out_flush();
    kadmel_flush();
    run_all();
    handled_down.clear();
    handled_up.clear();
    down_dispatcher = record_down;
    up_dispatcher = record_up;
  }
  void TearDown() override {
    down_dispatcher = nullptr;
    up_dispatcher = nullptr;
    out_flush();
    kadmel_flush();
    run_all();
  }
  static void run_all() {
    srv_run_mutex.lock("SoapQueues", 9);
    while (!sip_timer_queue.entries.empty()) sip_timer_queue.next();
    srv_run_mutex.unlock("SoapQueues", 10);
    ctrl_run_mutex.lock("SoapQueues", 11);
    while (!ctrl_timer_queue.entries.empty()) ctrl_timer_queue.next();
    ctrl_run_mutex.unlock("SoapQueues", 12);
  }
  static void drain_down() {
    srv_run_mutex.lock("SoapQueues", 1);
    kadmel_soap();
    srv_run_mutex.unlock("SoapQueues", 2);
  }
  static void drain_up() {
    ctrl_run_mutex.lock("SoapQueues", 3);
    tellmar_soap();
    ctrl_run_mutex.unlock("SoapQueues", 4);
  }
  // Runs waiting in the timer queues: the SIP timer queue holds nothing but
  // the down drain here, the control timer queue nothing but the up drain.
  static size_t sip_entries() { return sip_timer_queue.entries.size(); }
  static size_t ctrl_entries() { return ctrl_timer_queue.entries.size(); }
  static constexpr size_t sip_timer_queue_entries = 0;
};

TEST_F(SoapQueues, DownMessagesPostedBeforeAnyFlushAreDispatchedInOrderAfterIt) {
  kadmel_post(str("first"));
  kadmel_post(str("second"));
  kadmel_post(str("third"));
  EXPECT_EQ(down_queue_length(), 3u);
  EXPECT_EQ(sip_entries(), sip_timer_queue_entries) << "a down post schedules nothing";
  kadmel_flush();
  ASSERT_EQ(sip_entries(), sip_timer_queue_entries + 1);
  // The SIP timer thread runs the due drain.
  srv_run_mutex.lock("SoapQueues", 5);
  sip_timer_queue.next();
  srv_run_mutex.unlock("SoapQueues", 6);
  EXPECT_EQ(handled_down, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(down_queue_length(), 0u);
}

TEST_F(SoapQueues, FlushArmsTheDrainOnlyWhenSomethingWasPostedSinceTheLastFlush) {
  kadmel_flush();
  EXPECT_EQ(sip_entries(), 0u) << "nothing posted, nothing armed";
  kadmel_post(str("one"));
  kadmel_flush();
  EXPECT_EQ(sip_entries(), 1u);
  kadmel_flush();
  EXPECT_EQ(sip_entries(), 1u) << "the first flush took the flag";
  srv_run_mutex.lock("SoapQueues", 5);
  sip_timer_queue.next();
  srv_run_mutex.unlock("SoapQueues", 6);
  EXPECT_EQ(handled_down, (std::vector<std::string>{"one"}));
  kadmel_flush();
  EXPECT_EQ(sip_entries(), 0u) << "two flushes with one post between them arm once";
  kadmel_post(str("two"));
  kadmel_post(str("three"));
  kadmel_flush();
  EXPECT_EQ(sip_entries(), 1u) << "the posts of one pass share one drain";
}

TEST_F(SoapQueues, DownPostWithoutFlushWaitsForTheNextFlush) {
  kadmel_post(str("waiting"));
  // No flush: the SIP timer queue has nothing to run, the message waits.
  EXPECT_EQ(sip_entries(), sip_timer_queue_entries);
  EXPECT_TRUE(handled_down.empty());
  EXPECT_EQ(down_queue_length(), 1u);
  kadmel_flush();
  srv_run_mutex.lock("SoapQueues", 5);
  sip_timer_queue.next();
  srv_run_mutex.unlock("SoapQueues", 6);
  EXPECT_EQ(handled_down, (std::vector<std::string>{"waiting"}));
}

TEST_F(SoapQueues, UpPostArmsTheControlDrainAtOnce) {
  size_t before = ctrl_entries();
  out_post(str("event"));
  EXPECT_EQ(ctrl_entries(), before + 1);
  out_post(str("another"));
  EXPECT_EQ(ctrl_entries(), before + 1) << "one pending run per queue";
  EXPECT_EQ(up_queue_length(), 2u);
  ctrl_run_mutex.lock("SoapQueues", 7);
  ctrl_timer_queue.next();
  ctrl_run_mutex.unlock("SoapQueues", 8);
  EXPECT_EQ(handled_up, (std::vector<std::string>{"event", "another"}));
  // The flag set by the posts is taken by the next flush of a server loop,
  // which arms a drain that then finds the queue empty.
  out_flush();
  EXPECT_EQ(ctrl_entries(), before + 1);
  drain_up();
  EXPECT_EQ(handled_up.size(), 2u);
  ctrl_run_mutex.lock("SoapQueues", 7);
  ctrl_timer_queue.next();  // the drain armed by the flush finds nothing
  ctrl_run_mutex.unlock("SoapQueues", 8);
  out_flush();
  EXPECT_EQ(ctrl_entries(), before) << "the flush took the flag";
  EXPECT_EQ(handled_up.size(), 2u);
}

// A handler posting to the queue it is drained from: the message goes in
// behind those still waiting and is handled by the same run.
std::vector<std::string>* order = nullptr;
void up_handler_posting_more(const str& message) {
  order->push_back(to_std(message));
  if (order->size() == 1) out_post(str("third"));
}

TEST_F(SoapQueues, PostDuringTheDrainOfTheSameQueueIsHandledByThatRun) {
  std::vector<std::string> seen;
  order = &seen;
  up_dispatcher = up_handler_posting_more;
  out_post(str("first"));
  out_post(str("second"));
  EXPECT_EQ(up_queue_length(), 2u);
  drain_up();
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(up_queue_length(), 0u);
  drain_up();  // a further scheduled run finds nothing
  EXPECT_EQ(seen.size(), 3u);
  order = nullptr;
}

bool down_handler_posting_up(const str& message) {
  handled_down.push_back(to_std(message));
  out_post(str("answer to ") + message);
  return false;
}

void up_handler_posting_down(const str& message) {
  handled_up.push_back(to_std(message));
  kadmel_post(str("reply to ") + message);
}

// The halves never run each other's handlers: an up post from a down handler
// waits for the control drain, a down post from an up handler for the next
// flush.
TEST_F(SoapQueues, PostsToTheOtherQueueDuringADrainWaitForThatQueuesDrain) {
  down_dispatcher = down_handler_posting_up;
  up_dispatcher = up_handler_posting_down;
  kadmel_post(str("request"));
  drain_down();
  EXPECT_EQ(handled_down, (std::vector<std::string>{"request"}));
  EXPECT_TRUE(handled_up.empty()) << "not handled inside the down drain";
  EXPECT_EQ(up_queue_length(), 1u);
  size_t armed = sip_entries();
  drain_up();
  EXPECT_EQ(handled_up, (std::vector<std::string>{"answer to request"}));
  EXPECT_EQ(handled_down.size(), 1u) << "not handled inside the up drain";
  EXPECT_EQ(down_queue_length(), 1u);
  EXPECT_EQ(sip_entries(), armed) << "a down post arms nothing before the flush";
  kadmel_flush();
  down_dispatcher = record_down;
  drain_down();
  EXPECT_EQ(handled_down.back(), "reply to answer to request");
}

TEST_F(SoapQueues, NullDispatcherDropsTheMessage) {
  down_dispatcher = nullptr;
  kadmel_post(str("lost"));
  drain_down();
  EXPECT_EQ(down_queue_length(), 0u);
  down_dispatcher = record_down;
  drain_down();
  EXPECT_TRUE(handled_down.empty());
}

// Server threads append while the control side drains and counts.
TEST_F(SoapQueues, ConcurrentUpPostsAreAllHandledOnceInEachPostersOrder) {
  static std::atomic<int> count{0};
  static std::vector<int> last_seen;
  count = 0;
  last_seen.assign(3, -1);
  static std::atomic<bool> out_of_order{false};
  out_of_order = false;
  up_dispatcher = [](const str& message) {
    int poster = message.field(0, ':').to_int();
    int n = message.field(1, ':').to_int();
    if (n != last_seen[poster] + 1) out_of_order = true;
    last_seen[poster] = n;
    count++;
  };
  std::vector<std::thread> posters;
  for (int p = 0; p < 3; ++p)
    posters.emplace_back([p] {
      for (int i = 0; i < 500; ++i) {
        srv_run_mutex.lock("poster", 1);
        out_post(str::format("%d:%d", fmt_int(p), fmt_int(i)));
        srv_run_mutex.unlock("poster", 2);
      }
    });
  while (count.load() < 1500) drain_up();
  for (std::thread& t : posters) t.join();
  drain_up();
  EXPECT_EQ(count.load(), 1500);
  EXPECT_FALSE(out_of_order.load());
  EXPECT_EQ(up_queue_length(), 0u);
}

}  // namespace
