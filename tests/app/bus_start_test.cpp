// The bus between the halves at start-up, as the program runs it: every
// setting, the end marker and the domains' SIP log filters go down before
// the server threads run and reach the server's settings copy in posting
// order; a later change of a setting reaches it too; and the running program
// idles without spinning.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/hooks.h"
#include "bus/post_configuration.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/run_mutexes.h"
#include "foundation/timer.h"
#include "process_wait.h"
#include "server/core/kadmel_dispatch.h"
#include "server/core/server_settings.h"
#include "server/core/sip_timer_thread.h"
#include "start_test_util.h"
#include "tellmar_run.h"
#include "tests/support/down_messages.h"

namespace {

// What the server side's dispatcher was handed, as "kind name-or-domain",
// in order; then the real dispatcher.
std::vector<std::string>* seen = nullptr;
bool record_and_dispatch(const str& message) {
  str rest = message;
  int32_t kind = 0;
  str payload;
  while (soap_next_tlv(rest, kind, payload)) {
    int32_t tag = 0;
    str first;
    soap_next_tlv(payload, tag, first);
    seen->push_back(std::to_string(kind) + " " + to_std(first));
  }
  return kadmel_dispatch(message);
}

// The SIP timer thread, as the program runs it, until the test says stop.
class sip_timer_thread {
 public:
  sip_timer_thread() {
    worker = std::thread([this] {
      wakeup waiter;
      srv_run_mutex.lock("sip_timer_thread test", 1);
      while (!stop) sip_timer_pass(sip_timer_queue, waiter);
      srv_run_mutex.unlock("sip_timer_thread test", 2);
    });
  }
  ~sip_timer_thread() {
    stop = true;
    timer nudge;  // a due entry ends the pass's wait
    nudge.callback(sip_timer_queue, 0, callback_argument(+[] {}));
    worker.join();
  }
  std::atomic<bool> stop{false};
  std::thread worker;
};

str server_setting(int index) {
  srv_run_mutex.lock("bus_start_test", 1);
  str value = srv_read_registry(index);
  srv_run_mutex.unlock("bus_start_test", 2);
  return value;
}

bool server_complete() {
  srv_run_mutex.lock("bus_start_test", 3);
  bool complete = srv_settings_complete();
  srv_run_mutex.unlock("bus_start_test", 4);
  return complete;
}

TEST(BusStart, SettingsAndFiltersGoDownBeforeTheThreadsAndReachTheServerInOrder) {
  single_threaded = false;
  install_hooks();
  take_down_messages();
  std::vector<std::string> order;
  seen = &order;
  down_dispatcher = record_and_dispatch;

  const int32_t domain = domains.create_row(false);
  domains.set(domain, str("log_level"), str("regs=true"), false, false);
  // What the data load posts comes first and stays first.
  ctrl_run_mutex.lock("bus_start_test", 7);
  post_sip_filter(domain, str("regs=true"));
  ctrl_write_setting(reg_sys_name, str("before the threads"));
  post_all_settings();
  ctrl_run_mutex.unlock("bus_start_test", 8);
  EXPECT_TRUE(order.empty()) << "nothing reaches the server before a flush";

  {
    sip_timer_thread server;
    kadmel_flush();  // the control loop's first pass
    EXPECT_TRUE(eventually(server_complete, 30));
    // Later posts keep their place behind those made before the threads ran.
    EXPECT_TRUE(eventually([] { return down_queue_length() == 0; }, 30));
    ctrl_run_mutex.lock("bus_start_test", 5);
    ctrl_write_registry(reg_sys_name, str("changed later"), false);
    ctrl_run_mutex.unlock("bus_start_test", 6);
    kadmel_flush();
    EXPECT_TRUE(eventually([] { return to_std(server_setting(reg_sys_name)) == "changed later"; }, 30))
        << to_std(server_setting(reg_sys_name));
  }

  ASSERT_GE(order.size(), 2u + registry_size + 1 + 1);
  EXPECT_EQ(order[0], "77 " + std::to_string(domain));
  EXPECT_EQ(order[1], "60 sys_name");
  for (int i = 0; i < registry_size; i++)
    ASSERT_EQ(order[2 + i], "60 " + to_std(get_registry_name(i))) << i;
  EXPECT_EQ(order[2 + registry_size], "60 finished");
  size_t after = 3 + registry_size;
  bool filter_again = false;
  for (size_t i = after; i < order.size(); i++) {
    if (order[i] == "77 " + std::to_string(domain)) filter_again = true;
    if (order[i] == "60 sys_name") {
      EXPECT_TRUE(filter_again) << "the change came before the filters";
    }
  }
  EXPECT_TRUE(filter_again);
  EXPECT_EQ(order.back(), "60 sys_name");

  // Every setting reached the server as the control side reads it back.
  for (int i = 0; i < registry_size; i++) {
    if (i == reg_sys_name) continue;
    ctrl_run_mutex.lock("bus_start_test", 9);
    std::string control = to_std(ctrl_read_registry(i));
    ctrl_run_mutex.unlock("bus_start_test", 10);
    ASSERT_EQ(to_std(server_setting(i)), control) << i;
  }

  domains.delete_row(domain);
  down_dispatcher = nullptr;
  seen = nullptr;
}

// utime + stime of the process, in clock ticks.
long cpu_ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; i++) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

TEST(BusStart, RunningProgramIdlesWithoutSpinning) {
  temp_cwd dir;
  std::string work = dir.path + "/work";
  ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
  tellmar_run run({"--no-daemon", "--dir", work});
  ASSERT_GT(run.pid, 0);
  ASSERT_TRUE(eventually([&] { return thread_count(run.pid) == 7; }, 30)) << thread_count(run.pid);
  std::this_thread::sleep_for(std::chrono::seconds(1));  // start-up work settles
  long before = cpu_ticks(run.pid);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  long used = cpu_ticks(run.pid) - before;
  ASSERT_GE(before, 0);
  // A spinning thread burns about 2 s of the 2 s; idling costs next to nothing.
  EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 2) << used << " ticks in 2 s";
  EXPECT_EQ(run.wait_exit(0), -1) << "still running";
}

}  // namespace
