// The database load as the operator meets it: tellmar started in the
// foreground on a working directory whose mailbox PINs no longer decrypt to
// text refuses to start on standard output with status 1, and starts with
// --ignore-corrupt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "app/hooks.h"
#include "db/row_file.h"
#include "db/settings/registry.h"
#include "process_wait.h"
#include "start_test_util.h"
#include "tellmar_run.h"

namespace {

constexpr const char* settings_random = "AAECAwQFBgcICQoLDA0ODw==";

bool write_whole(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

// A working directory with a settings file and an extensions table of
// `rows` rows, the first `invalid` of them with a PIN that decrypts to
// bytes that are not UTF-8.
class corrupt_start : public ::testing::Test {
 protected:
  void SetUp() override {
    work = dir.path + "/work";
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((work + "/extensions").c_str(), 0700), 0);
    ASSERT_TRUE(write_whole(work + "/pbx.xml", std::string("<pbx-config><random>") +
                                                   settings_random + "</random></pbx-config>"));
    saved_random = ctrl_read_registry(reg_random);
    // The cells are encrypted under the key this settings file gives.
    install_hooks();
    set_registry_value(reg_random, str(settings_random));
  }
  void TearDown() override { set_registry_value(reg_random, saved_random); }

  void write_extensions(int rows, int invalid) {
    const std::map<str, int32_t> columns = {{str("mb_pin"), 0}, {str("first_name"), 1}};
    const std::vector<bool> encrypted = {true, false};
    for (int k = 1; k <= rows; ++k) {
      const std::vector<str> cells = {str(k <= invalid ? "\xff\xfe\x31\x32" : "2468"),
                                      str::str_int(k)};
      const str text = build_row_file(false, str(), columns, cells, encrypted);
      ASSERT_EQ(to_std(text).find("\xff\xfe"), std::string::npos) << "stored encrypted";
      ASSERT_TRUE(write_whole(work + "/extensions/" + std::to_string(k) + ".xml", to_std(text)));
    }
    ASSERT_TRUE(write_whole(work + "/extensions/index.txt", std::to_string(rows + 1)));
  }

  temp_cwd dir;
  std::string work;
  str saved_random;
};

TEST_F(corrupt_start, MostlyUnreadablePinsRefuseTheStartOnStandardOutput) {
  write_extensions(3, 2);
  tellmar_run run({"--no-daemon", "--dir", work}, true);
  ASSERT_EQ(run.wait_exit(20), 1);
  EXPECT_EQ(run.standard_output(),
            "Database seems to be corrupt. Run PBX with option --ignore-corrupt to proceed anyway\n");
  EXPECT_EQ(run.standard_error().find("corrupt"), std::string::npos) << run.standard_error();
}

// Half of the PINs unreadable is not more than half: the start goes on, and
// in the foreground the log lines appear on standard error.
TEST_F(corrupt_start, HalfUnreadableOrIgnoredStartsTheServer) {
  struct start_case {
    int rows;
    int invalid;
    bool ignore;
  };
  for (const start_case& c : {start_case{2, 1, false}, start_case{3, 3, true}}) {
    SCOPED_TRACE(std::to_string(c.invalid) + " of " + std::to_string(c.rows));
    write_extensions(c.rows, c.invalid);
    std::vector<std::string> words = {"--no-daemon", "--dir", work};
    if (c.ignore) words.push_back("--ignore-corrupt");
    tellmar_run run(words, true);
    ASSERT_GT(run.pid, 0);
    EXPECT_TRUE(eventually([&] { return thread_count(run.pid) == 7; }, 20))
        << run.standard_output() << run.standard_error();
    EXPECT_TRUE(eventually(
        [&] { return run.standard_error().find("Starting up version") != std::string::npos; }, 10))
        << run.standard_error();
    EXPECT_EQ(run.standard_output(), "");
    EXPECT_EQ(run.wait_exit(0), -1) << "still running";
  }
}

}  // namespace
