#include "foundation/log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/hooks.h"
#include "db/settings/registry.h"
#include "foundation/clock.h"
#include "foundation/mutex.h"
#include "foundation/syslog_client.h"
#include "tests/support/test_util.h"

namespace {

std::vector<std::string> texts_of(const log_buffer& b) {
  std::vector<std::string> out;
  for (const log_entry& e : b.entries) out.push_back(to_std(e.text));
  return out;
}

void reset_repeat_state(log_buffer& b) {
  b.last_text.clear();
  b.last_extra.clear();
  b.repeats = 0;
  b.last_level = b.last_category = b.last_domain = 0;
}

// The system log as the settings leave it by default, logging on.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_hooks();  // the logging thread reads log_keep through them
    if (syslog_enabled()) syslog_set_server(str());
    set_log_file(str());
    for (int c = 0; c < log_category_count; c++) set_log_level(c, str("5"));
    set_log_length(100);
    set_log_duration(str(), false);
    log_to_console = false;
    clear_log();
    reset_repeat_state(system_log);
    log_file_queue.clear();
    logging_enabled = true;
  }
  void TearDown() override {
    logging_enabled = false;
    set_log_file(str());
    set_log_duration(str(), false);
    clear_log();
    reset_repeat_state(system_log);
    log_file_queue.clear();
  }
  static void add(int category, int level, const char* text, const char* extra = "") {
    log_add_message_global(category, level, 0, str(text), str(extra));
  }
};

TEST_F(LogTest, LevelsDecideWhatIsLogged) {
  struct {
    const char* setting;
    int level;
    bool logged;
  } cases[] = {
      {"5", 5, true},     {"5", 6, false},   {"true", 5, true}, {"TRUE", 5, true},
      {"true", 6, false}, {"abc", 0, true},  {"abc", 1, false}, {"", 0, true},
      {"", 1, false},     {" 7 ", 7, true},  {" 7 ", 8, false}, {"9", 0, true},
      {"-1", 0, false},  // a negative level turns the category off
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " at " + std::to_string(c.level));
    set_log_level(log_cat_sip, str(c.setting));
    EXPECT_EQ(should_log(log_cat_sip, c.level), c.logged);
  }
  set_log_level(log_cat_sip, str("3"));
  EXPECT_EQ(log_level_of(log_cat_sip), 3);
  EXPECT_EQ(log_level_of(24), 0);

  // PACKETS has no level of its own; numbers outside the table never log.
  set_log_level(log_cat_packets, str("0"));
  EXPECT_TRUE(should_log(log_cat_packets, 100));
  EXPECT_FALSE(should_log(24, 0));
  EXPECT_FALSE(should_log(-1, 0));
  set_log_level(40, str("9"));  // ignored, must not write past the table

  system_log.stopped = true;
  EXPECT_FALSE(should_log(log_cat_general, 0));
  EXPECT_FALSE(should_log(log_cat_packets, 0));
  system_log.stopped = false;
  logging_enabled = false;
  EXPECT_FALSE(should_log(log_cat_general, 0));
  EXPECT_FALSE(should_log(log_cat_packets, 0));
}

TEST_F(LogTest, RepeatsAreCountedAndReportedBeforeTheNextLine) {
  add(log_cat_sip, 4, "same");
  add(log_cat_sip, 4, "same");
  add(log_cat_sip, 4, "same");
  add(log_cat_sip, 4, "other");
  add(log_cat_sip, 4, "other");  // pending notice that no later line triggers
  EXPECT_EQ(texts_of(system_log),
            (std::vector<std::string>{"same", "Last message repeated 3 times", "other"}));
  const log_entry& notice = system_log.entries[1];
  EXPECT_EQ(notice.level, 4u);
  EXPECT_EQ(notice.category, static_cast<uint32_t>(log_cat_sip));
  EXPECT_TRUE(notice.extra.empty());

  // Another level, category, domain or extra makes another line.
  clear_log();
  reset_repeat_state(system_log);
  add(log_cat_sip, 4, "x");
  add(log_cat_sip, 5, "x");
  add(log_cat_app, 5, "x");
  add(log_cat_app, 5, "x", "more");
  log_add_message_global(log_cat_app, 5, 7, str("x"), str("more"));
  EXPECT_EQ(system_log.entries.size(), 5u);
  EXPECT_EQ(to_std(system_log.entries[3].extra), "more");
  EXPECT_EQ(system_log.entries[4].domain, 7u);

  // An empty text stores nothing but writes the pending notice.
  add(log_cat_app, 5, "y");
  add(log_cat_app, 5, "y");
  add(log_cat_app, 5, "");
  EXPECT_EQ(to_std(system_log.entries.back().text), "Last message repeated 2 times");
  add(log_cat_app, 5, "");
  EXPECT_EQ(to_std(system_log.entries.back().text), "Last message repeated 2 times");
  EXPECT_EQ(system_log.entries.size(), 7u);
}

TEST_F(LogTest, KeptLinesFollowTheLength) {
  set_log_length(2);
  for (const char* t : {"a", "b", "c"}) add(log_cat_general, 1, t);
  EXPECT_EQ(texts_of(system_log), (std::vector<std::string>{"b", "c"}));

  // Nothing kept, yet the lines still go to the file queue.
  set_log_length(0);
  set_log_file(str("/tmp/never-opened-$.txt"));
  add(log_cat_general, 1, "d");
  add(log_cat_general, 1, "e");
  EXPECT_TRUE(system_log.entries.empty());
  ASSERT_EQ(log_file_queue.size(), 2u);
  EXPECT_EQ(to_std(log_file_queue.back().text), "e");

  set_log_length(-1);
  for (int i = 0; i < 300; i++) add(log_cat_general, 1, i % 2 ? "odd" : "even");
  EXPECT_EQ(system_log.entries.size(), 300u);
  mutex_guard g(log_mutex, "test");
  EXPECT_EQ(log_entries_size(), 300);
}

TEST_F(LogTest, NoFileAndNoSyslogQueueNothing) {
  add(log_cat_general, 1, "kept only in memory");
  EXPECT_EQ(system_log.entries.size(), 1u);
  EXPECT_TRUE(log_file_queue.empty());
}

TEST_F(LogTest, WindowClosesAfterItsTime) {
  add(log_cat_general, 1, "r");
  add(log_cat_general, 1, "r");
  add(log_cat_general, 1, "r");
  set_log_duration(str("10"), false);
  uint64_t now = now_ms();
  EXPECT_GE(system_log.end_time, now + 9000);
  EXPECT_LE(system_log.end_time, now + 11000);
  EXPECT_FALSE(system_log.stopped);

  system_log.end_time = now_ms() - 1;  // the ten seconds have passed
  add(log_cat_general, 1, "after the window");
  EXPECT_EQ(texts_of(system_log), (std::vector<std::string>{"r", "Last message repeated 3 times"}));
  EXPECT_TRUE(system_log.stopped);
  EXPECT_EQ(system_log.end_time, 0u);
  EXPECT_FALSE(should_log(log_cat_general, 0));

  // A stored duration loads stopped; writing the setting again opens it.
  set_log_duration(str("60"), true);
  EXPECT_TRUE(system_log.stopped);
  set_log_duration(str("60"), false);
  EXPECT_FALSE(system_log.stopped);
  set_log_duration(str("never"), true);
  EXPECT_FALSE(system_log.stopped);
  EXPECT_EQ(system_log.end_time, 0u);
}

TEST_F(LogTest, DomainLogsKeepTheirOwnLinesAndRepeats) {
  const int domain = 4242;
  EXPECT_FALSE(should_log_domain(log_cat_sip, 0, domain));  // no log for it yet
  set_domain_log_level(domain, log_cat_sip, str("6"));
  set_domain_log_length(domain, 10);
  EXPECT_TRUE(should_log_domain(log_cat_sip, 6, domain));
  EXPECT_FALSE(should_log_domain(log_cat_sip, 7, domain));
  EXPECT_FALSE(should_log_domain(log_cat_app, 1, domain));  // level 0
  EXPECT_TRUE(should_log_domain(log_cat_packets, 9, domain));
  EXPECT_FALSE(should_log_domain(30, 0, domain));
  EXPECT_EQ(effective_log_level(log_cat_sip, domain), 6);
  EXPECT_EQ(effective_log_level(log_cat_app, domain), 5);  // the system level is higher
  EXPECT_EQ(effective_log_level(log_cat_sip, domain + 1), 5);

  set_log_file(str("/tmp/never-opened.txt"));
  for (const char* t : {"d", "d", "e"}) {
    log_add_message_domain(log_cat_sip, 6, domain, str(t), empty_str);
    log_add_message_global(log_cat_sip, 5, domain, str(t), empty_str);
  }
  {
    mutex_guard g(log_mutex, "test");
    EXPECT_EQ(texts_of(domain_log_buffer(domain)),
              (std::vector<std::string>{"d", "Last message repeated 2 times", "e"}));
  }
  EXPECT_EQ(texts_of(system_log), (std::vector<std::string>{"d", "Last message repeated 2 times", "e"}));
  EXPECT_EQ(log_file_queue.size(), 3u);  // only the system log's lines

  clear_log(domain);
  {
    mutex_guard g(log_mutex, "test");
    EXPECT_TRUE(domain_log_buffer(domain).entries.empty());
  }
  set_domain_log_duration(domain, str("5"), true);
  EXPECT_FALSE(should_log_domain(log_cat_sip, 1, domain));
  set_domain_log_duration(domain, str(""), true);
  EXPECT_TRUE(should_log_domain(log_cat_sip, 1, domain));
  log_delete_domain(domain);
  EXPECT_FALSE(should_log_domain(log_cat_sip, 1, domain));
  EXPECT_EQ(effective_log_level(log_cat_sip, domain), 5);
}

TEST(LogText, LineFormatAndCategoryNames) {
  struct tm t = {};
  t.tm_year = 2022 - 1900;
  t.tm_mon = 9;
  t.tm_mday = 14;
  t.tm_hour = 11;
  t.tm_min = 16;
  t.tm_sec = 0;
  EXPECT_EQ(to_std(format_log_line(5, str("hello"), empty_str, t)), "[5] 20221014111600: hello");
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 3;
  t.tm_min = 4;
  t.tm_sec = 5;
  EXPECT_EQ(to_std(format_log_line(12, str("a"), str("b\r\nc"), t)), "[12] 20220102030405: a\nb\r\nc");

  EXPECT_EQ(to_std(log_category_name(0)), "GENERAL");
  EXPECT_EQ(to_std(log_category_name(10)), "PROV");
  EXPECT_EQ(to_std(log_category_name(15)), "PACKETS");
  EXPECT_EQ(to_std(log_category_name(22)), "CRM");
  EXPECT_EQ(to_std(log_category_name(23)), "");
  EXPECT_EQ(to_std(log_category_name(40)), "GENERAL");
  EXPECT_EQ(to_std(log_category_name(-3)), "GENERAL");
}

TEST(LogText, SipLogTextRewritesReferNotifies) {
  const char* notify =
      "NOTIFY sip:a@b SIP/2.0\r\nEvent: refer\r\nContent-Length: 30\r\nl: 30\r\n"
      "Content-Type: message/sipfrag\r\n\r\nSIP/2.0 180 Ringing\r\nsecret-ish\r\n";
  EXPECT_EQ(to_std(sip_log_text(str(notify), true)),
            "NOTIFY sip:a@b SIP/2.0\r\nEvent: refer\r\nContent-Length: 16\r\nl: 16\r\n"
            "Content-Type: message/sipfrag\r\n\r\nSIP/2.0 200 Ok\r\n");
  EXPECT_EQ(to_std(sip_log_text(str(notify), false)), notify);
  const char* bare_lf = "NOTIFY x SIP/2.0\nEvent: refer\ncontent-LENGTH: 99\n\nbody";
  EXPECT_EQ(to_std(sip_log_text(str(bare_lf), true)),
            "NOTIFY x SIP/2.0\r\nEvent: refer\r\ncontent-LENGTH: 16\r\n\r\nSIP/2.0 200 Ok\r\n");
  for (const char* same : {"NOTIFY x SIP/2.0\r\nEvent: refer\r\nContent-Length: 0",  // no empty line
                           "NOTIFY x SIP/2.0\r\nEvent: presence\r\n\r\nbody",
                           "INVITE x SIP/2.0\r\nEvent: refer\r\n\r\nbody", "", "NOTIFY"}) {
    SCOPED_TRACE(same);
    EXPECT_EQ(to_std(sip_log_text(str(same), true)), same);
  }
}

TEST_F(LogTest, SettingsApplyTheirSideEffects) {
  EXPECT_EQ(to_std(registry_value(reg_log_length)), "100");
  EXPECT_EQ(to_std(registry_value(reg_log_keep)), "3");
  EXPECT_EQ(to_std(registry_value(reg_log_filename)), "");
  for (int i = reg_log_event_general; i <= reg_log_event_crm; i++) EXPECT_EQ(to_std(ctrl_read_registry(i)), "5") << i;
  EXPECT_EQ(to_std(registry_value(registry_size)), "");
  EXPECT_EQ(to_std(ctrl_read_registry(-1)), "");
  ctrl_write_registry(registry_size, str("x"), true);  // ignored
  ctrl_write_registry(-5, str("x"), true);

  // Each level setting reaches the category of the table.
  const int category_of[] = {0, 1, 2, 3, 4, 5, 6, 7, 14, 16, 8, 9, 10, 11, 12, 13, 17, 23, 18, 19, 20, 21, 22};
  for (int i = reg_log_event_general; i <= reg_log_event_crm; i++) {
    SCOPED_TRACE(i);
    ctrl_write_registry(i, str("8"), false);
    EXPECT_EQ(log_level_of(category_of[i - 11]), 8);
    ctrl_write_registry(i, str("5"), false);
    EXPECT_EQ(log_level_of(category_of[i - 11]), 5);
  }
  ctrl_write_registry(reg_log_length, str("7"), false);
  EXPECT_EQ(system_log.max_entries, 7);
  ctrl_write_registry(reg_log_length, str("100"), false);

  ctrl_write_registry(reg_log_duration, str("30"), false);
  EXPECT_FALSE(system_log.stopped);
  EXPECT_GT(system_log.end_time, now_ms() + 20000);
  ctrl_write_registry(reg_log_duration, str(""), false);
  EXPECT_EQ(system_log.end_time, 0u);

  ctrl_write_registry(reg_log_filename, str("/tmp/never-opened.txt"), false);
  add(log_cat_general, 0, "queued");
  EXPECT_EQ(log_file_queue.size(), 1u);
  ctrl_write_registry(reg_log_filename, str(""), false);
  EXPECT_EQ(to_std(ctrl_read_registry(reg_log_filename)), "");
}

// The logging thread: lines reach the dated file, a change of file name
// closes the old file and removes the file of log_keep days back.
class LogThreadTest : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    single_threaded = false;
    ASSERT_TRUE(dir_.create("log_test_"));
  }
  void TearDown() override {
    if (thread_.joinable()) {
      stop_logging_loop();
      thread_.join();
    }
    LogTest::TearDown();
    EXPECT_TRUE(dir_.remove());
  }
  static bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
  // Waits (bounded) until the file holds the text.
  static bool wait_for(const std::string& path, const std::string& text) {
    for (int i = 0; i < 1000; i++) {
      if (file_text(path).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  static std::string date_of(time_t t) {
    struct tm tm;
    localtime_r(&t, &tm);
    char buf[32];
    strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
  }
  temp_dir dir_;
  std::thread thread_;
};

TEST_F(LogThreadTest, WritesDatedFilesAndRemovesOldOnes) {
  time_t now = time(nullptr);
  std::string old_file = dir_.path() + "/log-" + date_of(now - 3 * 86400 + 3600) + ".txt";
  // One day newer than the file that goes, whatever the time of day.
  std::string recent_file = dir_.path() + "/log-" + date_of(now - 2 * 86400 + 3600) + ".txt";
  std::ofstream(old_file) << "old\n";
  std::ofstream(recent_file) << "recent\n";

  std::string first = dir_.path() + "/first.txt";
  set_log_file(str(first.c_str()));
  thread_ = std::thread(run_logging_loop);
  add(log_cat_general, 1, "one", "second part");
  ASSERT_TRUE(wait_for(first, "one"));
  EXPECT_TRUE(exists(old_file));  // no date in the name: nothing rotates

  set_log_file(str((dir_.path() + "/log-$.txt").c_str()));
  add(log_cat_general, 2, "two");
  std::string today = dir_.path() + "/log-" + date_of(time(nullptr)) + ".txt";
  ASSERT_TRUE(wait_for(today, "two"));
  EXPECT_FALSE(exists(old_file));
  EXPECT_TRUE(exists(recent_file));

  // Lines queued before the stop are written before the thread ends.
  for (int i = 0; i < 50; i++) add(log_cat_general, 3, ("burst " + std::to_string(i)).c_str());
  stop_logging_loop();
  thread_.join();
  std::string text = file_text(today);
  EXPECT_NE(text.find("burst 49\n"), std::string::npos);
  EXPECT_EQ(text.find("one"), std::string::npos);

  // The file lines: "[level] " then fourteen digits, ": " and the text.
  std::string f = file_text(first);
  ASSERT_EQ(f.size(), std::string("[1] 20221014111600: one\nsecond part\n").size());
  EXPECT_EQ(f.substr(0, 4), "[1] ");
  for (int i = 4; i < 18; i++) EXPECT_TRUE(isdigit(static_cast<unsigned char>(f[i]))) << f;
  EXPECT_EQ(f.substr(18), ": one\nsecond part\n");
  EXPECT_TRUE(log_file_queue.empty());
}

TEST_F(LogThreadTest, UnopenableFileIsRetriedForTheNextLine) {
  std::string sub = dir_.path() + "/later";
  std::string path = sub + "/log.txt";
  set_log_file(str(path.c_str()));
  thread_ = std::thread(run_logging_loop);
  // The thread takes lines off the queue one at a time, so once the barrier
  // line has left the queue the attempt to write "first" is over.
  auto wait_drained = [] {
    for (int i = 0; i < 1000; i++) {
      log_mutex.lock("test", 1);
      bool drained = log_file_queue.empty();
      log_mutex.unlock("test", 2);
      if (drained) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  add(log_cat_general, 1, "first");
  wait_drained();
  add(log_cat_general, 1, "barrier");
  wait_drained();
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  add(log_cat_general, 1, "found");
  ASSERT_TRUE(wait_for(path, "found"));
  EXPECT_EQ(file_text(path).find("first"), std::string::npos);
}

}  // namespace
