#include "app/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "db/settings/cert_table.h"
#include "db/settings/registry.h"
#include "foundation/file_util.h"
#include "foundation/udp_socket.h"
#include "start_test_util.h"

namespace {

std::vector<std::string> as_std(const std::vector<str>& words) {
  std::vector<std::string> out;
  for (const str& w : words) out.push_back(to_std(w));
  return out;
}

TEST(Respawn, ServerWordsDropRespawnAndNoDaemonAndEndInNoDaemon) {
  struct row {
    std::vector<const char*> words;
    std::vector<std::string> want;
  };
  const std::vector<row> rows = {
      {{"tellmar", "--respawn"}, {"tellmar", "--no-daemon"}},
      {{"/usr/bin/tellmar", "--respawn", "--dir", "/d", "--no-daemon", "--log", "5", "--respawn"},
       {"/usr/bin/tellmar", "--dir", "/d", "--log", "5", "--no-daemon"}},
      {{"t", "--no-daemon", "--no-daemon", "--"}, {"t", "--", "--no-daemon"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.want.front());
    EXPECT_EQ(as_std(respawn_arguments(static_cast<int>(r.words.size()),
                                       const_cast<char**>(r.words.data()))),
              r.want);
  }
}

TEST(Respawn, ProgramFileIsTheRunningProgramForARelativeFirstWord) {
  EXPECT_EQ(to_std(respawn_program_file(str("/opt/t/tellmar"))), "/opt/t/tellmar");
  char self[1024];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(to_std(respawn_program_file(str("tellmar"))), std::string(self, static_cast<size_t>(n)));
  EXPECT_EQ(to_std(respawn_program_file(str("./tellmar"))), std::string(self, static_cast<size_t>(n)));
}

// With the C library's own seed the first rand() is always the same; after
// seeding from /dev/urandom it is that value only by a 1 in 2^31 chance.
TEST(ProcessStart, SeedRandomChangesTheGeneratorsSequence) {
  srand(1);
  int unseeded = rand();
  srand(1);
  seed_random();
  int first = rand();
  seed_random();
  int second = rand();
  EXPECT_FALSE(first == unseeded && second == unseeded);
}

TEST(ProcessStart, DaemoniseLeavesOnlyTheChildWithNullStreamsAndWritesItsPid) {
  temp_cwd dir;
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t launcher = fork();
  ASSERT_GE(launcher, 0);
  if (launcher == 0) {
    close(pipe_fds[0]);
    // Keep the report pipe away from 0-2, which daemonise reopens.
    int report = dup2(pipe_fds[1], 20);
    daemonise(str("t.pid"));
    // Only the daemon child gets here: report what its streams are.
    std::string text;
    for (int fd = 0; fd < 3; ++fd) {
      char link[64], target[256];
      snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
      ssize_t n = readlink(link, target, sizeof target - 1);
      text += std::string(target, n > 0 ? static_cast<size_t>(n) : 0) + "\n";
    }
    text += std::to_string(getpid()) + "\n";
    ssize_t w = write(report, text.data(), text.size());
    (void)w;
    _exit(0);
  }
  close(pipe_fds[1]);
  int status = 0;
  ASSERT_EQ(waitpid(launcher, &status, 0), launcher);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string report;
  char buffer[512];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  EXPECT_EQ(report.substr(0, 30), "/dev/null\n/dev/null\n/dev/null\n");
  std::string child_pid = report.size() > 30 ? report.substr(30) : "";
  if (!child_pid.empty()) child_pid.pop_back();
  EXPECT_EQ(to_std(read_file(str("t.pid"))), child_pid);  // decimal, no line end
}

TEST(ProcessStart, DaemoniseWithoutPidFileWritesNone) {
  temp_cwd dir;
  pid_t launcher = fork();
  ASSERT_GE(launcher, 0);
  if (launcher == 0) {
    daemonise(str());
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(launcher, &status, 0), launcher);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::vector<dir_entry> entries;
  list_directory(entries, str("."));
  EXPECT_TRUE(entries.empty());
}

TEST(StartupSequence, LogLevelOverride) {
  log_capture capture;
  apply_log_level_override(-1);
  for (int c = 0; c < log_category_count; ++c) EXPECT_EQ(log_level_of(c), 9) << c;
  apply_log_level_override(3);
  for (int c = 0; c < log_category_count; ++c) EXPECT_EQ(log_level_of(c), 3) << c;
  apply_log_level_override(0);
  for (int c = 0; c < log_category_count; ++c) EXPECT_EQ(log_level_of(c), 0) << c;
}

TEST(StartupSequence, PortOverridesReplaceOnlyGivenPorts) {
  ctrl_write_registry(reg_ip_http_port, str("80"), false);
  ctrl_write_registry(reg_ip_https_port, str("443"), false);
  ctrl_write_registry(reg_ip_ldap_port, str("2345"), false);
  start_options options;
  options.https_port = 8443;
  options.ldap_port = -5;  // any value but 0 is written
  apply_port_overrides(options);
  EXPECT_EQ(to_std(ctrl_read_registry(reg_ip_http_port)), "80");
  EXPECT_EQ(to_std(ctrl_read_registry(reg_ip_https_port)), "8443");
  EXPECT_EQ(to_std(ctrl_read_registry(reg_ip_ldap_port)), "-5");
  for (int index : {reg_ip_http_port, reg_ip_https_port, reg_ip_ldap_port}) ctrl_write_registry(index, str(), false);
}

TEST(StartupSequence, DurationIsLoggedFromTenWholeSeconds) {
  log_capture capture;
  log_startup_duration(1000000, 1000000 + 9999);
  EXPECT_FALSE(capture.has_containing("Starting up took"));
  log_startup_duration(1000000, 1000000 + 10000);
  EXPECT_TRUE(capture.has("Starting up took 10 seconds"));
}

TEST(KeyLog, DestinationParsing) {
  struct row {
    const char* text;
    bool ok;
    const char* endpoint;
  };
  const row rows[] = {
      {"10.0.0.1:5000", true, "10.0.0.1:5000"},
      {"[::1]:6000", true, "[::1]:6000"},
      {"127.0.0.1:65535", true, "127.0.0.1:65535"},
      {"0.0.0.0:5000", false, ""},  // the any address
      {"10.0.0.1:0", false, ""},
      {"10.0.0.1", false, ""},      // no port
      {"10.0.0.1:", false, ""},
      {"10.0.0.1:65536", false, ""},
      {"10.0.0.1:-1", false, ""},
      {"keys.example.com:5000", false, ""},  // a host name
      {":5000", false, ""},
      {"", false, ""},
      {"[:5000", false, ""},
      {"\x01\xff:1", false, ""},
      // More than eight groups: no address of another length may come out.
      {"[1::::::::1]:2", false, ""},
      {"[a01:203::::::::1]:9", false, ""},
      {"[1:2:3:4:5:6:7:8:9]:9", false, ""},
      {"[::ffff:a01:203]:9", true, "[::ffff:a01:203]:9"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    ip_endpoint destination;
    EXPECT_EQ(parse_key_log_destination(str(r.text), destination), r.ok);
    if (r.ok) {
      EXPECT_EQ(to_std(destination.to_string()), r.endpoint);
    }
  }
}

TEST(KeyLog, DestinationIsOpenedWithAWarningOrRefusedWithALine) {
  log_capture capture;
  udp_socket peer;
  const char loopback[4] = {127, 0, 0, 1};
  ASSERT_TRUE(peer.open(0, str(loopback, 4), false));
  std::string where = "127.0.0.1:" + std::to_string(peer.local_port());
  open_key_log_destination(str(where.c_str()));
  ASSERT_TRUE(key_log_socket.is_open());
  EXPECT_TRUE(capture.has("Warning: TLS key logging is on; session secrets go to " + where));
  ASSERT_TRUE(key_log_socket.send(str("CLIENT_RANDOM 00 11\n")));
  str data;
  ip_endpoint from;
  for (int tries = 0; tries < 200 && data.empty(); ++tries) {
    peer.receive(data, from);
    if (data.empty()) usleep(5000);
  }
  EXPECT_EQ(to_std(data), "CLIENT_RANDOM 00 11\n");
  key_log_socket.close();

  open_key_log_destination(str("0.0.0.0:9999"));
  EXPECT_FALSE(key_log_socket.is_open());
  EXPECT_TRUE(capture.has("Cannot parse key logging destination 0.0.0.0:9999"));
}

// The key-log file is started at load with its header, for the owner only,
// and the start warns while it is configured.
TEST(KeyLog, FileIsPrivateAndWarnedAbout) {
  temp_cwd dir;
  log_capture capture;
  warn_if_key_log_file();
  EXPECT_FALSE(capture.has_containing("TLS key logging"));
  ctrl_write_registry(reg_key_log_file, str("keys/tls.log"), false);
  load_certificate_table(false);
  warn_if_key_log_file();
  ctrl_write_registry(reg_key_log_file, str(), false);
  EXPECT_EQ(to_std(read_file(str("keys/tls.log"))), "#Automatically generated SSL/TLS log file\n");
  struct stat st;
  ASSERT_EQ(stat("keys/tls.log", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(capture.has("Warning: TLS key logging is on; session secrets go to keys/tls.log"));
}

}  // namespace
