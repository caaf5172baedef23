#include "app/keep_alive.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/down_messages.h"
#include "control_test_util.h"
#include "db/settings/registry.h"
#include "foundation/clock.h"
#include "foundation/file_util.h"
#include "foundation/timer.h"
#include "pbx/service_flags.h"
#include "system/reboot_check.h"
#include "system/resource_usage_standin.h"
#include "system/stop_platform.h"
#include "tests/support/temp_dir.h"

using namespace control_test;

namespace {

TEST(KeepAliveGrid, DelayReachesTheNextMultipleOfFifteenSeconds) {
  struct row {
    uint64_t second;
    int32_t delay;
  };
  const row rows[] = {{0, 15}, {1, 14}, {14, 1}, {15, 15}, {30, 15}, {44, 1}, {59, 1}, {1700000000, 10},
                      {1700000005, 5}, {1700000010, 15}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.second);
    EXPECT_EQ(seconds_to_next_quarter_minute(r.second), r.delay);
    EXPECT_EQ((r.second + static_cast<uint64_t>(r.delay)) % 15, 0u);
  }
}

// Every stop operation is recorded instead of done.
std::vector<std::string> platform_events;
bool reboot_refused = true;

stop_platform recording_platform() {
  return {[](int32_t s) { platform_events.push_back("wait " + std::to_string(s)); },
          [] { platform_events.push_back("sync"); },
          [] {
            platform_events.push_back("reboot");
            return !reboot_refused;
          },
          [](int32_t status, bool at_once) {
            platform_events.push_back("exit " + std::to_string(status) + (at_once ? " at once" : " normally"));
          }};
}

class KeepAlive : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_stop = recording_platform();
    platform_events.clear();
    software_update_succeeded = false;
    ASSERT_TRUE(dir.create("keep_alive_"));
    ASSERT_TRUE(dir.enter());
    start_log();
  }
  void TearDown() override {
    keep_alive_tick.clear();
    ctrl_write_registry(reg_reboot_event, str(), false);
    ctrl_write_registry(reg_reboot_action, str(), false);
    software_update_succeeded = false;
    EXPECT_TRUE(dir.remove());
    platform_stop = real_stop_platform();
  }

  static void add_call(table& t, const char* domain) {
    int32_t id = t.create_row(false);
    t.set(id, str("domain"), str(domain), false, false);
  }

  control_side side;
  temp_dir dir;  // the working directory while the test runs
};

TEST_F(KeepAlive, RunRecordsCallsAndArmsItselfOnTheGrid) {
  const int32_t first_domain = domains.create_row(false);
  const int32_t second_domain = domains.create_row(false);
  add_call(cobjs, text_of(str::str_int(first_domain)).c_str());
  add_call(cobjs, text_of(str::str_int(first_domain)).c_str());
  add_call(cobjs, text_of(str::str_int(second_domain)).c_str());
  add_call(legs, text_of(str::str_int(first_domain)).c_str());
  add_call(legs, "");
  take_down_messages();

  const uint64_t wall_before = now_ms() / 1000;
  const uint64_t mono_before = now_ns();
  keep_alive_timer();
  const uint64_t mono_after = now_ns();
  const uint64_t wall_after = now_ms() / 1000;

  EXPECT_EQ(global_counter(str("calls_global")).last, 3);
  EXPECT_EQ(global_counter(str("legs_global")).last, 2);
  EXPECT_EQ(domain_counter(first_domain, str("calls")).last, 2);
  EXPECT_EQ(domain_counter(first_domain, str("legs")).last, 1);
  EXPECT_EQ(domain_counter(second_domain, str("calls")).last, 1);
  EXPECT_EQ(domain_counter(second_domain, str("legs")).last, 0);
  const std::vector<str> posted = take_down_messages();
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(soap_text(posted.back()), "41") << "trunk registrations refreshed";
  EXPECT_TRUE(platform_events.empty());

  ASSERT_TRUE(keep_alive_tick.is_armed());
  const int64_t due = keep_alive_tick.position->first;
  if (wall_before == wall_after) {  // the grid is only predictable within one second
    const int64_t delay = seconds_to_ns(seconds_to_next_quarter_minute(wall_before));
    EXPECT_GE(due, static_cast<int64_t>(mono_before) + delay);
    EXPECT_LE(due, static_cast<int64_t>(mono_after) + delay);
  }
  EXPECT_LE(due, static_cast<int64_t>(mono_after) + seconds_to_ns(15));
  EXPECT_GT(due, static_cast<int64_t>(mono_before));
}

TEST_F(KeepAlive, FirstRunComesTenSecondsAfterArming) {
  const uint64_t before = now_ns();
  arm_keep_alive_timer(10);
  ASSERT_TRUE(keep_alive_tick.is_armed());
  EXPECT_GE(keep_alive_tick.position->first, static_cast<int64_t>(before + seconds_to_ns(10)));
  EXPECT_LE(keep_alive_tick.position->first, static_cast<int64_t>(now_ns() + seconds_to_ns(10)));
}

TEST_F(KeepAlive, ScheduledStopWaitsForTheLastLegAndTheUpdate) {
  struct row {
    const char* what;
    const char* event;
    const char* action;
    bool leg;
    bool update_done;
    bool reboot_ok;
    std::vector<std::string> events;
    const char* reboot_file;  // nullptr: none written
    const char* event_after;
    const char* log_line;
  };
  const std::vector<row> rows = {
      {"nothing scheduled", "", "exit", false, true, true, {}, nullptr, "", nullptr},
      {"a call in progress", "next", "exit", true, false, true, {}, nullptr, "next", nullptr},
      {"shut-down", "next", "exit", false, false, true, {"wait 10", "wait 1", "exit 0 at once"},
       "{\"reason\":\"exit\"}", "", "Automatic shutdown"},
      {"reboot", "next", "", false, false, true, {"wait 10", "sync", "wait 10", "reboot", "wait 60"},
       "{\"reason\":\"reboot\"}", "", "Automatic reboot"},
      {"refused reboot", "next", "reboot", false, false, false,
       {"wait 10", "sync", "wait 10", "reboot", "wait 60"}, "{\"reason\":\"reboot\"}", "", "Reboot failed"},
      {"update that failed", "update", "exit", false, false, true, {}, nullptr, "update", nullptr},
      {"update with a call", "update", "exit", true, true, true, {}, nullptr, "update", nullptr},
      {"update done", "update", "exit", false, true, true, {"exit 0 normally"}, "{\"reason\":\"update\"}",
       "update", "Reboot after software update"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    platform_events.clear();
    clear_log();
    legs.clear();
    remove_file(str("reboot.txt"), true);
    if (r.leg) add_call(legs, "1");
    ctrl_write_registry(reg_reboot_event, str(r.event), false);
    ctrl_write_registry(reg_reboot_action, str(r.action), false);
    software_update_succeeded = r.update_done;
    reboot_refused = !r.reboot_ok;

    check_reboot();

    EXPECT_EQ(platform_events, r.events);
    EXPECT_EQ(text_of(read_file(str("reboot.txt"), true)), r.reboot_file ? r.reboot_file : "");
    EXPECT_EQ(text_of(ctrl_read_registry(reg_reboot_event)), r.event_after);
    if (r.log_line) {
      EXPECT_TRUE(log_has(r.log_line));
    }
  }
}

TEST_F(KeepAlive, RunGoesOnAfterAStopThatDidNotEndTheProcess) {
  ctrl_write_registry(reg_reboot_event, str("next"), false);
  ctrl_write_registry(reg_reboot_action, str("reboot"), false);
  reboot_refused = true;
  keep_alive_timer();
  EXPECT_TRUE(log_has("Reboot failed"));
  EXPECT_TRUE(keep_alive_tick.is_armed());
  EXPECT_TRUE(ctrl_read_registry(reg_reboot_event).empty());
}

}  // namespace
