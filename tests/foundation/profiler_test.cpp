#include "foundation/profiler.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/log.h"
#include "foundation/mutex.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_peer.h"
#include "tests/support/test_util.h"
#include "tests/support/test_util.h"

namespace {

void sleep_ms(int ms) {
  struct timespec t = {0, ms * 1000000L};
  while (nanosleep(&t, &t) != 0) {
  }
}

// Makes the pool take memory from the system at least once.
void grow_pool() {
  uint64_t before = system_bytes_taken;
  std::vector<void*> held;
  while (system_bytes_taken == before && held.size() < 100000) held.push_back(str::malloc(65536));
  for (void* p : held) str::free(p);
}

// Captures the GENERAL lines of the system log and runs in a fresh
// temporary directory ("reboot.txt" is written to the working directory).
class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    single_threaded = false;
    ASSERT_TRUE(dir_.create("profiler_test_"));
    ASSERT_TRUE(dir_.enter());
  }
  void TearDown() override {
    resource_log_memory = 0;
    resource_log_time = 0;
    resource_log_location = false;
    EXPECT_TRUE(dir_.remove());
  }
  // Text and detail of the logged lines whose text starts with prefix.
  std::vector<std::pair<std::string, std::string>> logged(const std::string& prefix) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const log_entry& e : log_.entries()) {
      std::string t = to_std(e.text);
      if (e.category == log_cat_general && t.rfind(prefix, 0) == 0)
        out.emplace_back(t, to_std(e.extra));
    }
    return out;
  }

  log_capture log_{1, 100000};
  temp_dir dir_;
};

// Signals stay pending while the test thread blocks them, and stopping the
// profiler discards them: the samples are exactly the ones the test takes.
class blocked_sigprof {
 public:
  blocked_sigprof() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPROF);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~blocked_sigprof() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

TEST_F(ProfilerTest, EntriesAreNamedInRegistrationOrder) {
  profiler one("energy");
  profiler two("get_10ms", "play loop");
  EXPECT_EQ(two.id, one.id + 1);
  profiling_mutex.lock("test", 1);
  EXPECT_EQ(to_std(profiler_names[one.id]), "energy");
  EXPECT_EQ(to_std(profiler_names[two.id]), "get_10ms play loop");
  profiling_mutex.unlock("test", 2);
}

TEST_F(ProfilerTest, SamplesCountEveryEntryOnTheStackAndStopListsTheBusiest) {
  blocked_sigprof blocked;
  profiler alpha("alpha"), beta("beta"), gamma("gamma"), outer("outer");
  {
    profiler_stack_guard g(alpha);  // not running: nothing pushed
    EXPECT_EQ(profiler_depth, 0);
  }
  profiler_stop();  // not running: nothing logged
  EXPECT_TRUE(logged("Profiling stats").empty());

  profiler_start();
  profiler_start();  // already running
  EXPECT_TRUE(profiler_running);
  ASSERT_EQ(logged("Start profiling").size(), 1u);
  for (profiler* p : {&alpha, &beta}) {
    profiler_stack_guard g(*p);
    EXPECT_EQ(profiler_depth, 1);
    for (int i = 0; i < 5; i++) profiler_sample(SIGPROF);
  }
  EXPECT_EQ(profiler_depth, 0);
  EXPECT_EQ(profiler_counts[alpha.id], 5u);
  EXPECT_EQ(profiler_counts[beta.id], 5u);
  EXPECT_EQ(profiler_counts[gamma.id], 0u);
  {
    profiler_stack_guard a(outer);
    profiler_stack_guard b(gamma);
    profiler_sample(SIGPROF);  // inclusive: both get the sample
  }
  EXPECT_EQ(profiler_counts[outer.id], 1u);
  EXPECT_EQ(profiler_counts[gamma.id], 1u);
  for (int i = 0; i < 2; i++) {
    profiler_stack_guard g(gamma);
    profiler_sample(SIGPROF);
  }
  profiler_stop();
  EXPECT_FALSE(profiler_running);

  // 5 alpha, 5 beta (smaller id first), 3 gamma, 1 outer, then entries
  // without samples in id order, ten lines at most.
  std::vector<std::string> expected = {"    5: alpha", "    5: beta", "    3: gamma",
                                       "    1: outer"};
  profiling_mutex.lock("test", 1);
  for (uint32_t id = 0; id < profiler_names.size() && expected.size() < 10; id++)
    if (id != alpha.id && id != beta.id && id != gamma.id && id != outer.id)
      expected.push_back("    0: " + to_std(profiler_names[id]));
  profiling_mutex.unlock("test", 2);
  std::string joined;
  for (const std::string& line : expected) joined += (joined.empty() ? "" : "\n") + line;
  auto stats = logged("Profiling stats");
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0].second, joined);
  // The counts stay until the next start.
  EXPECT_EQ(profiler_counts[alpha.id], 5u);
}

TEST_F(ProfilerTest, GuardLeavesTheStackEvenWhenTheProfilerStoppedMeanwhile) {
  blocked_sigprof blocked;
  profiler section("section"), later("later");
  profiler_start();
  {
    profiler_stack_guard g(section);
    EXPECT_EQ(profiler_depth, 1);
    profiler_stop();
  }
  EXPECT_EQ(profiler_depth, 0);
  profiler_start();
  {
    profiler_stack_guard g(later);
    profiler_sample(SIGPROF);
  }
  EXPECT_EQ(profiler_counts[section.id], 0u);
  EXPECT_EQ(profiler_counts[later.id], 1u);

  // A full stack drops further pushes; popping all empties it again.
  profiler deep("deep");
  std::vector<std::unique_ptr<profiler_stack_guard>> guards;
  for (int i = 0; i < 300; i++) guards.push_back(std::make_unique<profiler_stack_guard>(deep));
  EXPECT_EQ(profiler_depth, 256);
  profiler_sample(SIGPROF);
  EXPECT_EQ(profiler_counts[deep.id], 256u);
  while (!guards.empty()) guards.pop_back();
  EXPECT_EQ(profiler_depth, 0);
  profiler_stop();
}

TEST_F(ProfilerTest, StackIsPerThread) {
  blocked_sigprof blocked;
  profiler mine("mine"), theirs("theirs");
  profiler_start();
  profiler_stack_guard g(mine);
  std::thread([&] {
    EXPECT_EQ(profiler_depth, 0);
    profiler_stack_guard t(theirs);
    profiler_sample(SIGPROF);
  }).join();
  EXPECT_EQ(profiler_depth, 1);
  EXPECT_EQ(profiler_counts[theirs.id], 1u);
  EXPECT_EQ(profiler_counts[mine.id], 0u);
  profiler_stop();
}

TEST_F(ProfilerTest, MemoryThreshold) {
  if (!scope_memory_accounting) {
    EXPECT_EQ(to_std(profiling_memory_report()), "{}");
  }
  {
    profiling_scope scope(str("No threshold"));
    grow_pool();
  }
  EXPECT_TRUE(logged("Resource usage").empty());

  resource_log_memory = int64_t{1} << 10;  // --log-memory 1
  {
    profiling_scope scope(str("Grows"), str("tab\there"));
    grow_pool();
  }
  {
    profiling_scope scope(str("Quiet"), str("peer"));
  }
  auto lines = logged("Resource usage");
  ASSERT_GE(lines.size(), 1u);
  int added = 0;
  ASSERT_EQ(sscanf(lines[0].first.c_str(), "Resource usage: Grows added %d bytes", &added), 1)
      << lines[0].first;
  EXPECT_GT(added, 1024);
  EXPECT_EQ(lines[0].second, "7461620968657265");  // the tab makes it hex
  for (size_t i = 1; i < lines.size(); i++)
    EXPECT_EQ(lines[i].first.find("Quiet added 0 "), std::string::npos);
}

TEST_F(ProfilerTest, MemoryTotalsPerName) {
  scope_memory_accounting = true;
  resource_log_memory = 1;
  for (int i = 0; i < 2; i++) {
    // Distinct details keep the second line from counting as a repeat.
    profiling_scope scope(str("Accounted \"scope\""), str::str_int(i));
    grow_pool();
  }
  auto lines = logged("Resource usage: Accounted");
  ASSERT_EQ(lines.size(), 2u);
  long long sum = 0;
  for (auto& line : lines) {
    int added = 0;
    ASSERT_EQ(sscanf(line.first.c_str(), "Resource usage: Accounted \"scope\" added %d", &added), 1);
    sum += added;
  }
  std::string report = to_std(profiling_memory_report());
  EXPECT_NE(report.find("\"Accounted \\\"scope\\\"\":" + std::to_string(sum)), std::string::npos)
      << report;
  EXPECT_EQ(report.front(), '{');
  EXPECT_EQ(report.back(), '}');
}

TEST_F(ProfilerTest, TimeThreshold) {
  {
    profiling_scope before(str("Opened untimed"));
    resource_log_time = 1;  // set while the scope is open: its start is 0
    sleep_ms(5);
  }
  {
    profiling_scope slow(str("Slow"), str("line one\r\nline two"));
    sleep_ms(5);
  }
  resource_log_time = 100000;
  {
    profiling_scope fast(str("Fast"));
  }
  auto lines = logged("Resource usage");
  ASSERT_EQ(lines.size(), 1u);
  int ms = 0;
  ASSERT_EQ(sscanf(lines[0].first.c_str(), "Resource usage: Slow ran for %dms", &ms), 1);
  EXPECT_GE(ms, 5);
  EXPECT_EQ(lines[0].second, "line one\r\nline two");
}

TEST_F(ProfilerTest, LogLocationWritesTheCrashRecord) {
  {
    profiling_scope off(str("Not recorded"));
  }
  EXPECT_EQ(access("reboot.txt", F_OK), -1);
  resource_log_location = true;  // --log-location true
  {
    profiling_scope scope(str("Keep \"alive\" timer"), str("detail is not written"));
    EXPECT_EQ(file_text("reboot.txt"),
              "{\"reason\":\"crash\",\"location\":\"Keep \\\"alive\\\" timer\"}");
    EXPECT_EQ(to_std(current_location()), "Keep \"alive\" timer");
  }
  // Scopes of several threads: the file names the one opened last.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([t] {
      for (int i = 0; i < 4; i++) {
        profiling_scope scope(str::format("Thread %d scope %d", fmt_int(t), fmt_int(i)));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::string last = to_std(current_location());
  EXPECT_EQ(last.rfind("Thread ", 0), 0u);
  EXPECT_EQ(file_text("reboot.txt"), "{\"reason\":\"crash\",\"location\":\"" + last + "\"}");

  // A real JSON reader takes the record.
  EXPECT_EQ(python_peer::script_output(
                "import json\nprint(json.load(open('reboot.txt'))['reason'])\n", ""),
            "crash\n");
}

TEST_F(ProfilerTest, PrintableDetail) {
  struct row {
    std::string in, out;
  };
  std::string exact(4096, 'a');
  const row rows[] = {
      {"", ""},
      {"plain text ~", "plain text ~"},
      {"cr\r\nlf\x07\x7f", "cr\r\nlf\x07\x7f"},
      {"a\tb", "610962"},
      {std::string("nul\0", 4), "6e756c00"},
      {"\xc3\xa9", "c3a9"},
      {exact, exact},
      {std::string(4097, 'a'), "(4097 bytes)"},
      {std::string(5000, '\t'), "(5000 bytes)"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.in.substr(0, 20));
    EXPECT_EQ(to_std(printable_detail(str(r.in.data(), static_cast<int32_t>(r.in.size())))),
              r.out);
  }
}

}  // namespace
