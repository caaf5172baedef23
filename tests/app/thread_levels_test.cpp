#include "app/thread_levels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/threads.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/net_info.h"
#include "server/media_files.h"

namespace {

struct levels {
  uint32_t ctrl, srv, log, pool, ip;
  bool operator==(const levels&) const = default;
};

levels current() {
  return {ctrl_run_mutex.check_level, srv_run_mutex.check_level, log_mutex.check_level,
          str_pool_mutex.check_level, net_info_mutex.check_level};
}

std::vector<thread_entry> started;
bool record_thread(thread_entry entry) {
  started.push_back(entry);
  return true;
}
bool refuse_third_thread(thread_entry entry) {
  started.push_back(entry);
  return started.size() < 3;
}

// Levels can only be set before the threads start, so these tests need a
// process in which no earlier test has started them (ctest runs each test
// in a process of its own).
#define REQUIRE_SINGLE_THREADED() \
  if (!single_threaded) GTEST_SKIP() << "threads already started in this process"

TEST(ThreadLevels, SettingWordsSelectTheFiveMutexes) {
  REQUIRE_SINGLE_THREADED();
  struct row {
    const char* text;
    levels want;
  };
  const row rows[] = {
      {"", {0, 0, 0, 0, 0}},
      {"ctrl=2 srv=1 log=3 str=1 ip=4", {2, 1, 3, 1, 4}},
      {"ctrl=2 srv=1", {2, 1, 0, 0, 0}},  // the others are reset
      {"  srv=2   bw=5 tls=1 junk=9 CTRL=3 ", {0, 2, 0, 0, 0}},
      {"ctrl=1 ctrl", {0, 0, 0, 0, 0}},  // no number gives 0; the last word wins
      {"log=x ip=7=8 str=", {0, 0, 0, 0, 7}},
      {"bw=3 tls=3", {0, 0, 0, 0, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    apply_thread_levels(str(r.text));
    EXPECT_TRUE(current() == r.want);
  }
  set_thread_levels(str(""));
}

TEST(ThreadLevels, StartThreadsNamesTheBigMutexesAndStartsSixThreadsInOrder) {
  REQUIRE_SINGLE_THREADED();
  str::set_thread_level(2);
  started.clear();
  create_thread = record_thread;
  start_threads();
  EXPECT_FALSE(single_threaded);
  EXPECT_TRUE(current() == (levels{0, 0, 0, 0, 0}));  // thread_level is empty
  EXPECT_STREQ(ctrl_run_mutex.name, "ctrl_run_mutex");
  EXPECT_STREQ(srv_run_mutex.name, "srv_run_mutex");
  const std::vector<thread_entry> order = {rtp_thread_main,    sip_thread_main,
                                           sip_timer_thread_main, cthread_func,
                                           logging_thread_main, file_writer_thread};
  EXPECT_TRUE(started == order);
  // From now on the levels stay as they are, whatever the setting says.
  set_thread_levels(str("ctrl=2"));
  apply_thread_levels(str("srv=1 log=1"));
  EXPECT_TRUE(current() == (levels{0, 0, 0, 0, 0}));
}

TEST(ThreadLevelsDeathTest, ThreadThatCannotStartEndsTheProcessWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        started.clear();
        create_thread = refuse_third_thread;
        start_threads();
      },
      ::testing::ExitedWithCode(1), "Could not start the SIP timer thread");
}

}  // namespace
