#include "app/thread_levels.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/threads.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/net_info.h"

namespace {

struct levels {
  uint32_t ctrl, srv, log, pool, ip;
  bool operator==(const levels&) const = default;
};

levels current() {
  return {ctrl_run_mutex.check_level, srv_run_mutex.check_level, log_mutex.check_level,
          str_pool_mutex.check_level, net_info_mutex.check_level};
}

// Levels are set before the threads start; the last test starts them.
TEST(ThreadLevels, SettingWordsSelectTheFiveMutexes) {
  ASSERT_TRUE(single_threaded);
  struct row {
    const char* text;
    levels want;
  };
  const row rows[] = {
      {"", {0, 0, 0, 0, 0}},
      {"ctrl=2 srv=1 log=3 str=1 ip=4", {2, 1, 3, 1, 4}},
      {"  srv=2   bw=5 tls=1 junk=9 CTRL=3 ", {0, 2, 0, 0, 0}},
      {"ctrl=1 ctrl", {0, 0, 0, 0, 0}},  // no number gives 0; the last word wins
      {"log=x ip=7=8 str=", {0, 0, 0, 0, 7}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    set_thread_levels(str(r.text));
    EXPECT_TRUE(current() == r.want);
  }
  set_thread_levels(str(""));
}

TEST(ThreadLevels, StartThreadsNamesTheBigMutexesAndLeavesSingleThreaded) {
  ASSERT_TRUE(single_threaded);
  str::set_thread_level(2);
  start_threads();
  EXPECT_FALSE(single_threaded);
  EXPECT_TRUE(current() == (levels{0, 0, 0, 0, 0}));  // thread_level is empty
  EXPECT_STREQ(ctrl_run_mutex.name, "ctrl_run_mutex");
  EXPECT_STREQ(srv_run_mutex.name, "srv_run_mutex");
  // From now on the levels stay as they are.
  set_thread_levels(str("ctrl=2"));
  EXPECT_EQ(ctrl_run_mutex.check_level, 0u);
}

}  // namespace
