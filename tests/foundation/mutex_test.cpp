#include "foundation/mutex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/clock.h"
#include "foundation/log.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

namespace {

// Global mutexes are usable before any constructor runs.
constinit mutex early_mutex;

// Alerts go to mutex.txt in the working directory: each test runs in a
// fresh temporary directory.
class MutexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.create("mutex_test_"));
    ASSERT_TRUE(dir_.enter());
  }
  void TearDown() override { EXPECT_TRUE(dir_.remove()); }
  std::string alerts() { return file_text("mutex.txt"); }

  temp_dir dir_;
};

std::vector<std::string> split_crlf(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The checked paths' clock and retry pause, replaced for one test: hold
// times and the give-up point are reached without waiting for them.
uint64_t fake_now_ns = 0;
std::atomic<uint32_t> pauses{0};
uint64_t fake_clock() { return __atomic_load_n(&fake_now_ns, __ATOMIC_RELAXED); }
void fake_pause() {
  pauses.fetch_add(1);
  __atomic_add_fetch(&fake_now_ns, 10000000ull, __ATOMIC_RELAXED);
}

class fake_mutex_time {
 public:
  fake_mutex_time() {
    fake_now_ns = 1000000000000ull;
    pauses = 0;
    mutex_clock_ns = fake_clock;
    mutex_retry_pause = fake_pause;
  }
  ~fake_mutex_time() {
    mutex_clock_ns = saved_clock_;
    mutex_retry_pause = saved_pause_;
  }

 private:
  uint64_t (*saved_clock_)() = mutex_clock_ns;
  void (*saved_pause_)() = mutex_retry_pause;
};

uint32_t newest_depth(const mutex& m) { return m.history_depth[(m.history_next + 127) & 127]; }

TEST_F(MutexTest, NothingHappensWhileSingleThreaded) {
  if (!single_threaded) GTEST_SKIP() << "threads already started by an earlier test";
  early_mutex.check_level = 1;
  early_mutex.lock("early", 1);
  early_mutex.unlock("early", 2);
  early_mutex.unlock("early", 3);
  early_mutex.must_own("early", 1);
  early_mutex.must_not_own("early", 1);
  EXPECT_EQ(early_mutex.history_count, 0u);
  EXPECT_EQ(early_mutex.owner, 0u);
  EXPECT_EQ(alerts(), "");
  // Levels may still be set before the threads start.
  early_mutex.set_check_level(2);
  EXPECT_EQ(early_mutex.check_level, 2u);
  early_mutex.set_check_level(0);
}

TEST_F(MutexTest, LocksAcrossThreadsAndWritesOwnershipAlerts) {
  single_threaded = false;
  mutex m;
  m.check_level = 1;  // as start_threads would before the threads exist
  m.set_name("test_mutex");

  // Mutual exclusion with checking on, and no alert for correct use.
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; i++) {
      m.lock("work", 1);
      m.must_own("work", 1);
      counter++;
      m.unlock("work", 2);
      m.must_not_own("work", 1);
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 40000);
  EXPECT_EQ(alerts(), "");
  EXPECT_EQ(m.owner, 0u);

  // Recursion: the owner locks again without blocking.
  m.lock("outer", 1);
  m.lock("inner", 1);
  EXPECT_EQ(newest_depth(m), 2u);
  m.unlock("inner", 2);
  EXPECT_EQ(newest_depth(m), 1u);
  EXPECT_NE(m.owner, 0u);

  // Another thread asserts ownership of a mutex it does not hold.
  std::thread([&] {
    m.must_own("thief", 4);
    m.must_not_own("thief", 5);  // true: nothing to report
  }).join();
  m.must_not_own("outer", 6);  // false: the owner reports
  m.unlock("outer", 3);
  EXPECT_EQ(m.owner, 0u);
  EXPECT_EQ(newest_depth(m), 0u);

  std::vector<std::string> lines = split_crlf(alerts());
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0], "Must own: thief 4");
  EXPECT_EQ(lines[1], "Name: test_mutex");
  EXPECT_EQ(lines[2].rfind("Time: ", 0), 0u);
  uint64_t t = std::stoull(lines[2].substr(6));
  EXPECT_LE(t, now_ms() / 1000);
  EXPECT_GE(t + 60, now_ms() / 1000);
  EXPECT_EQ(lines[3], "PID: " + std::to_string(getpid()));
  EXPECT_EQ(lines[4], "  [1] inner:2");
  EXPECT_EQ(lines[5], "  [2] inner:1");
  EXPECT_EQ(lines[6], "  [1] outer:1");
  EXPECT_EQ(lines[7], "  [0] work:2");  // the history is full of the work loop
  size_t second = 0;
  for (size_t i = 1; i < lines.size(); i++)
    if (lines[i] == "Must not own: outer 6") second = i;
  ASSERT_NE(second, 0u);
  EXPECT_EQ(second, 4u + 128u);  // the first alert listed a full history
  EXPECT_EQ(lines[second + 4], "  [1] inner:2");
  EXPECT_EQ(lines.size(), second + 4 + 128);

  struct stat st;
  ASSERT_EQ(stat("mutex.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(MutexTest, LevelZeroChecksNothing) {
  single_threaded = false;
  mutex m;
  m.lock("main", 1);
  std::thread([&] { m.must_own("thief", 1); }).join();
  m.must_not_own("main", 1);
  m.unlock("main", 2);
  EXPECT_EQ(m.history_count, 0u);
  EXPECT_EQ(alerts(), "");
}

TEST_F(MutexTest, UnlockWithoutLockReportsAndStillUnlocks) {
  single_threaded = false;
  mutex m;
  m.check_level = 1;
  m.unlock("stray", 7);
  std::vector<std::string> lines = split_crlf(alerts());
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Unlocking without previous locking: stray 7");
  EXPECT_EQ(lines[1].rfind("Time: ", 0), 0u);  // no name line for an unnamed mutex
  EXPECT_EQ(lines[3], "Unlocking the mutex failed: stray 7");
  EXPECT_EQ(lines[6], "  [0] stray:7");
  EXPECT_EQ(lines.size(), 7u);
  // The bookkeeping is still sound afterwards.
  m.lock("after", 1);
  EXPECT_EQ(newest_depth(m), 1u);
  m.unlock("after", 2);
  EXPECT_EQ(m.owner, 0u);
  EXPECT_EQ(lines.size(), split_crlf(alerts()).size());
}

TEST_F(MutexTest, HoldTimeAlertAtLevelTwo) {
  single_threaded = false;
  mutex m;
  m.check_level = 2;
  m.lock("short", 1);
  EXPECT_NE(m.locked_at, 0u);
  m.locked_at = clock_ns() - 400000000ull;
  m.must_own("short_check", 3);
  m.unlock("short", 2);
  EXPECT_EQ(m.locked_at, 0u);
  EXPECT_EQ(alerts(), "");

  m.lock("long", 1);
  m.locked_at = clock_ns() - 700000000ull;
  m.must_own("long_check", 3);
  m.unlock("long", 2);
  std::vector<std::string> lines = split_crlf(alerts());
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Mutex was locked for more than 500 ms: long 2");
  // The history before this unlock; a timed ownership entry shows the ms
  // since the lock.
  ASSERT_EQ(lines[3].substr(0, 6), "  [T] ");
  EXPECT_GE(std::stoi(lines[3].substr(6)), 700);
  EXPECT_LT(std::stoi(lines[3].substr(6)), 60000);
  EXPECT_EQ(lines[3].substr(lines[3].find(' ', 6)), " long_check:3");
  EXPECT_EQ(lines[4], "  [1] long:1");
  EXPECT_EQ(lines[5], "  [0] short:2");
}

// The hold alert starts above 500 ms, not at it and not later.
TEST_F(MutexTest, HoldAlertBoundaryIs500Ms) {
  single_threaded = false;
  fake_mutex_time time;
  struct row {
    uint64_t held_ms;
    bool alert;
  };
  const row rows[] = {{0, false}, {499, false}, {500, false}, {501, true}, {600, true}, {15000, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.held_ms);
    unlink("mutex.txt");
    mutex m;
    m.check_level = 2;
    m.lock("held", 1);
    fake_now_ns += r.held_ms * 1000000ull;
    m.unlock("held", 2);
    const std::vector<std::string> lines = split_crlf(alerts());
    if (r.alert) {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0], "Mutex was locked for more than 500 ms: held 2");
    } else {
      EXPECT_TRUE(lines.empty()) << alerts();
    }
  }
}

// A checked lock tries 1502 times, 10 ms apart (about 15 s), before it
// reports the wait and goes on waiting without a limit.
TEST_F(MutexTest, CheckedLockGivesUpAfter1502Attempts) {
  single_threaded = false;
  fake_mutex_time time;
  mutex m;
  m.check_level = 1;
  m.set_name("busy_mutex");
  std::atomic<bool> held{false};
  std::thread holder([&] {
    m.lock("holder", 1);
    held = true;
    // Released only once the waiter has reported, however many attempts
    // that took.
    while (file_text("mutex.txt").find("Locking the mutex timed out") == std::string::npos)
      std::this_thread::yield();
    m.unlock("holder", 2);
  });
  while (!held) std::this_thread::yield();
  const uint64_t start = fake_now_ns;
  m.lock("waiter", 1);
  EXPECT_EQ(pauses.load(), 1502u);
  EXPECT_EQ((fake_now_ns - start) / 1000000ull, 15020u);
  m.unlock("waiter", 2);
  holder.join();
  const std::vector<std::string> lines = split_crlf(alerts());
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Locking the mutex timed out: waiter 1");
  EXPECT_EQ(lines[1], "Name: busy_mutex");
  EXPECT_EQ(lines[4], "  [1] holder:1");
  EXPECT_EQ(m.owner, 0u);
}

TEST_F(MutexTest, HistoryRingKeepsTheNewest128) {
  single_threaded = false;
  mutex m;
  m.check_level = 1;
  static const char* names[70];
  static char storage[70][16];
  for (int i = 0; i < 70; i++) {
    snprintf(storage[i], sizeof storage[i], "f%d", i);
    names[i] = storage[i];
  }
  for (int i = 0; i < 70; i++) {
    m.lock(names[i], 1);
    m.unlock(names[i], 2);
  }
  EXPECT_EQ(m.history_count, 128u);
  EXPECT_EQ(m.history_next, 140u & 127);
  m.report(9, "Test", "probe");
  std::vector<std::string> lines = split_crlf(alerts());
  ASSERT_EQ(lines.size(), 3u + 128u);
  EXPECT_EQ(lines[0], "Test: probe 9");
  EXPECT_EQ(lines[3], "  [0] f69:2");
  EXPECT_EQ(lines[4], "  [1] f69:1");
  EXPECT_EQ(lines.back(), "  [1] f6:1");  // entries of f0 to f5 were overwritten
}

TEST_F(MutexTest, DestructorReportsOnlyWhenHeld) {
  single_threaded = false;
  {
    mutex idle;
    idle.check_level = 1;
    idle.lock("used", 1);
    idle.unlock("used", 2);
  }
  EXPECT_EQ(alerts(), "");
  {
    mutex held;
    held.check_level = 1;
    held.lock("forgot", 1);
  }
  std::vector<std::string> lines = split_crlf(alerts());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Alert: Destructor called when mutex still locked 0");
  EXPECT_EQ(lines[3], "  [1] forgot:1");
}

TEST_F(MutexTest, CheckLevelIsRefusedOnceThreadsRun) {
  single_threaded = false;
  log_capture log(2, 1000);

  mutex m;
  m.set_name("late_mutex");
  m.set_check_level(2);
  EXPECT_EQ(m.check_level, 0u);
  m.check_level = 1;
  m.set_check_level(0);
  EXPECT_EQ(m.check_level, 1u);
  m.set_check_level(1);  // no change: nothing to refuse
  m.check_level = 0;

  EXPECT_EQ(log.texts(),
            (std::vector<std::string>{
                "Check level 2 of mutex late_mutex refused: the threads are running",
                "Check level 0 of mutex late_mutex refused: the threads are running"}));
}

}  // namespace
