#include "app/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "db/data/database_load.h"
#include "foundation/profiler.h"
#include "start_test_util.h"
#include "web/web_files_standin.h"

namespace {

std::vector<std::string> entered;  // directories --dir asked for

bool record_directory(const char* path) {
  entered.push_back(path);
  return true;
}

// Puts back every value the pass may change.
void reset_values() {
  program_path.clear();
  server_dir.clear();
  daemon_mode = true;
  slow_file_system = false;
  core_dumps = false;
  settings_file = "pbx.xml";
  ignore_corrupt = false;
  resource_log_memory = 0;
  resource_log_time = 0;
  resource_log_location = false;
  profiling_threshold = 1000;
  set_admin_dir(str("pbxwebai/"));
  entered.clear();
}

struct pass {
  command_line_result result;
  start_options options;
  std::string rejected;
};

pass run(std::vector<const char*> words) {
  reset_values();
  words.insert(words.begin(), "tellmar");
  pass p;
  str rejected;
  p.result = read_command_line(static_cast<int>(words.size()), const_cast<char**>(words.data()),
                               p.options, rejected, record_directory);
  p.rejected = to_std(rejected);
  return p;
}

TEST(CommandLine, RejectedWords) {
  const std::vector<std::vector<const char*>> lines = {
      {"--http-port"},                  // value word as the last word
      {"--no-daemon", "--config"},      // likewise after another option
      {"--help"},                       // there is no help option
      {"--log", "3", "-x"},             // any word outside the table
      {"--No-Daemon"},                  // words are case-sensitive
      {"--no-daemon=1"},                // and compared whole
      {""},                             // an empty word is no option
  };
  for (const auto& line : lines) {
    pass p = run(line);
    SCOPED_TRACE(p.rejected);
    EXPECT_EQ(p.result, command_line_result::malformed);
    EXPECT_EQ(p.rejected, std::string(line.back()));
  }
}

TEST(CommandLine, OptionValues) {
  pass p = run({"--http-port", "8080", "--https-port", "8443", "--ldap-port", "389", "--",
                "--log", "0", "--pidfile", "run/t.pid", "--key-log-address", "10.0.0.1:9",
                "--respawn", "--show-dict", "--ipv4", "false", "--ipv6", "TRUE",
                "--config", "other.xml", "--ignore-corrupt", "--flash", "--core",
                "--no-daemon", "--profiling-threshold", "50", "--log-time", "250",
                "--log-location", "True", "--admin-dir", "web\\admin", "--"});
  ASSERT_EQ(p.result, command_line_result::start);
  EXPECT_EQ(p.options.http_port, 8080);
  EXPECT_EQ(p.options.https_port, 8443);
  EXPECT_EQ(p.options.ldap_port, 389);
  EXPECT_EQ(p.options.log_level, 0);
  EXPECT_EQ(to_std(p.options.pid_file), "run/t.pid");
  EXPECT_EQ(to_std(p.options.key_log_destination), "10.0.0.1:9");
  EXPECT_TRUE(p.options.respawn);
  EXPECT_TRUE(p.options.show_dictionary);
  EXPECT_FALSE(p.options.use_ipv4);
  EXPECT_TRUE(p.options.use_ipv6);
  EXPECT_EQ(to_std(settings_file), "other.xml");
  EXPECT_TRUE(ignore_corrupt);
  EXPECT_TRUE(slow_file_system);
  EXPECT_TRUE(core_dumps);
  EXPECT_FALSE(daemon_mode);
  EXPECT_EQ(profiling_threshold, 50);
  EXPECT_EQ(resource_log_time, 250);
  EXPECT_TRUE(resource_log_location);
  EXPECT_EQ(to_std(admin_dir), "web\\admin\\");
  EXPECT_EQ(to_std(program_path), "tellmar");
  reset_values();
}

TEST(CommandLine, EdgeCasesOfValues) {
  struct row {
    std::vector<const char*> words;
    std::function<void(const pass&)> check;
  };
  const std::vector<row> rows = {
      {{"--log", "-1"}, [](const pass& p) { EXPECT_EQ(p.options.log_level, -1); }},
      {{"--log", "4", "--log", "2"}, [](const pass& p) { EXPECT_EQ(p.options.log_level, 2); }},
      {{"--ipv6", "yes"}, [](const pass& p) { EXPECT_FALSE(p.options.use_ipv6); }},
      {{"--ipv6", "tRuE"}, [](const pass& p) { EXPECT_TRUE(p.options.use_ipv6); }},
      {{"--log-memory", "0"}, [](const pass&) { EXPECT_EQ(resource_log_memory.load(), 0); }},
      {{"--log-memory", "2"}, [](const pass&) { EXPECT_EQ(resource_log_memory.load(), 2048); }},
      {{"--log-memory", "4194304"},  // 4 GiB: no 32-bit overflow
       [](const pass&) { EXPECT_EQ(resource_log_memory.load(), int64_t{4194304} * 1024); }},
      {{"--log-location", "yes"}, [](const pass&) { EXPECT_FALSE(resource_log_location); }},
      {{"--serverdir", "/srv/a", "--no-daemon"},
       [](const pass& p) {
         EXPECT_EQ(to_std(server_dir), "/srv/a/");
         EXPECT_EQ(p.result, command_line_result::start);
         EXPECT_FALSE(daemon_mode);
       }},
      {{"--serverdir", "/srv/a/"}, [](const pass&) { EXPECT_EQ(to_std(server_dir), "/srv/a/"); }},
      {{"--serverdir", ""}, [](const pass&) { EXPECT_EQ(to_std(server_dir), ""); }},
      {{"--http-port", "abc"}, [](const pass& p) { EXPECT_EQ(p.options.http_port, 0); }},
      {{"--pidfile", "--respawn"},  // a value is taken whatever it looks like
       [](const pass& p) {
         EXPECT_EQ(to_std(p.options.pid_file), "--respawn");
         EXPECT_FALSE(p.options.respawn);
       }},
      {{"--dir", ""}, [](const pass&) { EXPECT_TRUE(entered.empty()); }},
      {{"--dir", "a", "--dir", "b"},
       [](const pass&) { EXPECT_EQ(entered, (std::vector<std::string>{"a", "b"})); }},
  };
  for (const row& r : rows) {
    std::string trace;
    for (const char* w : r.words) trace += std::string(w) + " ";
    SCOPED_TRACE(trace);
    pass p = run(r.words);
    EXPECT_EQ(p.result, command_line_result::start);
    r.check(p);
  }
  reset_values();
}

// --version acts when the pass reaches it: earlier words have acted, later
// ones are not looked at.
TEST(CommandLine, VersionStopsThePass) {
  pass p = run({"--dir", "x", "--version", "--bogus", "--dir", "y"});
  EXPECT_EQ(p.result, command_line_result::version);
  EXPECT_EQ(entered, (std::vector<std::string>{"x"}));
  p = run({"--bogus", "--version"});
  EXPECT_EQ(p.result, command_line_result::malformed);
  reset_values();
}

TEST(CommandLine, UsageTextLinesEndInCrLf) {
  const char* expected[] = {
      "usage: tellmar",
      "--http-port <n>: set http port",
      "--https-port <n>: set https port",
      "--ldap-port <n>: set ldap port",
      "--admin-dir <dir>: Set directory for administrator web files",
      "--user-dir <dir>: Set directory for user web files",
      "--pnp-dir <dir>: Set directory for PnP files",
      "--js-dir <dir>: Set directory for JS files",
      "--email-dir <dir>: Set directory for email files",
      "--log: Set log level",
      "--config <f>: read configuration from file f",
      "--key-log-address <ip-adr:port>: Set IP address for logging TLS keys",
      "--log-memory: Set threshold for logging memory (in KB)",
      "--log-time: Set threshold for logging time (in ms)",
      "--log-location: Log last location",
      "--pidfile <f>: Write PID to file f",
      "--dir <dir>: Set root directory",
      "--serverdir <dir>: Set server-instance directory",
      "--no-daemon: Do not detach from tty",
      "--profiling-threshold: Set the profiling threshold (0..100)",
      "--respawn: Automatically respawn process after exit",
      "--flash: Assume slow file system",
      "--core: Enable core dumps",
      "--ipv4 <true|false>: Use IPv4",
      "--ipv6 <true|false>: Use IPv6",
      "--version: report version",
  };
  std::string want;
  for (const char* line : expected) want += std::string(line) + "\r\n";
  EXPECT_EQ(to_std(usage_text()), want);
}

TEST(CommandLine, BuildDateHasSingleBlanks) {
  EXPECT_TRUE(std::regex_match(to_std(build_date()),
                               std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                          "[1-9][0-9]? [0-9]{4}")))
      << to_std(build_date());
  EXPECT_TRUE(std::regex_match(to_std(build_time()), std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}")));
}

}  // namespace
