// The tellmar program as its user sees it: started with a command line, in
// a fresh working directory, its standard error read, its processes found
// through /proc and always killed at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_wait.h"
#include "app/command_line.h"
#include "start_test_util.h"
#include "tellmar_run.h"

namespace {

using clock_type = std::chrono::steady_clock;

bool alive(pid_t pid) {
  if (pid <= 0 || kill(pid, 0) != 0) return false;
  // A zombie has ended already.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> out;
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child;
  while (list >> child)
    if (alive(child)) out.push_back(child);
  return out;
}

std::string link_target(const std::string& path) {
  char target[1024];
  ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

TEST(TellmarProcess, VersionReportsTwoLinesAndExitsZero) {
  temp_cwd dir;
  tellmar_run run({"--version", "--bogus"});
  ASSERT_EQ(run.wait_exit(10), 0);
  std::string expected = std::string("Version: ") + tellmar_version + " " + tellmar_platform +
                         "\nDate: " + to_std(build_date()) + "\n";
  EXPECT_EQ(run.standard_error(), expected);
}

TEST(TellmarProcess, MalformedCommandLineShowsUsageAndExitsOne) {
  temp_cwd dir;
  const std::vector<std::vector<std::string>> lines = {
      {"--help"}, {"--no-daemon", "--http-port"}, {"--dir", ".", "--log"}, {"-"}};
  for (const auto& line : lines) {
    SCOPED_TRACE(line.back());
    tellmar_run run(line);
    ASSERT_EQ(run.wait_exit(10), 1);
    EXPECT_EQ(run.standard_error(), "Error parsing " + line.back() + "\n" + to_std(usage_text()));
  }
}

// In the foreground the server announces itself, runs its seven threads in
// the directory it was given, takes over the start reason and keeps running.
TEST(TellmarProcess, ForegroundServerRunsUntilKilled) {
  temp_cwd dir;
  std::string work = dir.path + "/work";
  ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
  {
    std::ofstream reboot(work + "/reboot.txt");
    reboot << "{\"reason\":\"exit\"}";
  }
  tellmar_run run({"--no-daemon", "--dir", work});
  ASSERT_GT(run.pid, 0);
  EXPECT_TRUE(eventually([&] { return access((work + "/reboot.txt").c_str(), F_OK) != 0; }, 10))
      << "reboot.txt was not taken over";
  EXPECT_TRUE(eventually([&] { return thread_count(run.pid) == 7; }, 10))
      << thread_count(run.pid) << " threads";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(alive(run.pid));
  EXPECT_EQ(thread_count(run.pid), 7);
  EXPECT_EQ(link_target("/proc/" + std::to_string(run.pid) + "/cwd"), work);
  EXPECT_EQ(run.standard_error().substr(0, 12), "Starting up\n");
  EXPECT_EQ(run.wait_exit(0), -1);  // still running
}

TEST(TellmarProcess, DirectoryThatCannotBeEnteredLeavesTheStartGoingOn) {
  temp_cwd dir;
  tellmar_run run({"--no-daemon", "--dir", dir.path + "/missing"});
  EXPECT_TRUE(eventually([&] { return thread_count(run.pid) == 7; }, 10));
  EXPECT_EQ(link_target("/proc/" + std::to_string(run.pid) + "/cwd"), dir.path);
  EXPECT_TRUE(alive(run.pid));
}

// Detached, the launched process ends at once with status 0 after writing
// the server's process id; the server's standard streams lead nowhere.
TEST(TellmarProcess, DaemonWritesPidFileAndDetaches) {
  temp_cwd dir;
  tellmar_run run({"--dir", dir.path, "--pidfile", "tellmar.pid"});
  ASSERT_EQ(run.wait_exit(10), 0);
  std::ifstream pid_file(dir.path + "/tellmar.pid");
  std::string text;
  std::getline(pid_file, text);
  ASSERT_FALSE(text.empty());
  pid_t server = static_cast<pid_t>(std::stol(text));
  run.also_kill.push_back(server);
  EXPECT_TRUE(alive(server));
  EXPECT_TRUE(eventually([&] { return thread_count(server) == 7; }, 10));
  for (int fd = 0; fd < 3; ++fd)
    EXPECT_EQ(link_target("/proc/" + text + "/fd/" + std::to_string(fd)), "/dev/null") << fd;
  EXPECT_EQ(run.standard_error(), "");  // detached before saying anything
  struct stat st;
  ASSERT_EQ(stat((dir.path + "/tellmar.pid").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, static_cast<off_t>(text.size()));  // no line end
}

// The supervisor starts a server as its child and, 5 seconds after that
// server is killed, starts another one.
TEST(TellmarProcess, RespawnStartsAKilledServerAgain) {
  temp_cwd dir;
  tellmar_run run({"--respawn", "--no-daemon", "--dir", dir.path});
  ASSERT_GT(run.pid, 0);
  std::vector<pid_t> first;
  ASSERT_TRUE(eventually([&] { return (first = children_of(run.pid)).size() == 1; }, 10));
  run.also_kill.push_back(first[0]);
  EXPECT_TRUE(eventually([&] { return thread_count(first[0]) == 7; }, 10));
  // The server runs the same program with "--no-daemon" at the end.
  std::ifstream cmdline("/proc/" + std::to_string(first[0]) + "/cmdline");
  std::string words((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  EXPECT_EQ(words, std::string(TELLMAR_BINARY) + '\0' + "--dir" + '\0' + dir.path + '\0' +
                       "--no-daemon" + '\0');
  EXPECT_EQ(link_target("/proc/" + std::to_string(first[0]) + "/exe"), TELLMAR_BINARY);

  auto killed_at = clock_type::now();
  kill(first[0], SIGKILL);
  std::vector<pid_t> second;
  ASSERT_TRUE(eventually(
      [&] {
        second = children_of(run.pid);
        return second.size() == 1 && second[0] != first[0];
      },
      12));
  run.also_kill.push_back(second[0]);
  EXPECT_GE(clock_type::now() - killed_at, std::chrono::milliseconds(4500));
  EXPECT_TRUE(alive(run.pid));  // the supervisor itself stays
  // The supervisor goes first, so nothing is started after the servers die.
  kill(run.pid, SIGKILL);
  run.wait_exit(10);
}

}  // namespace
