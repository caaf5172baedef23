#include "foundation/syslog_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "foundation/log.h"
#include "foundation/mutex.h"
#include "tests/support/test_util.h"

namespace {

// A loopback UDP receiver on an ephemeral port.
class receiver {
 public:
  explicit receiver(bool v6 = false) {
    fd_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0) return;
    if (v6) {
      sockaddr_in6 a = {};
      a.sin6_family = AF_INET6;
      a.sin6_addr = in6addr_loopback;
      if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
      socklen_t n = sizeof a;
      getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
      port_ = ntohs(a.sin6_port);
    } else {
      sockaddr_in a = {};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
      socklen_t n = sizeof a;
      getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
      port_ = ntohs(a.sin_port);
    }
  }
  ~receiver() {
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }
  // The next datagram; "<none>" when nothing comes within the wait.
  std::string next(int wait_ms = 5000) {
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, wait_ms) != 1) return "<none>";
    char buf[4096];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    return n < 0 ? "<error>" : std::string(buf, static_cast<size_t>(n));
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

struct tm march_third() {
  struct tm t = {};
  t.tm_year = 2023 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 3;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  return t;
}

class SyslogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int c = 0; c < log_category_count; c++) set_log_level(c, str("7"));
    set_log_length(100);
    set_log_file(str());
    clear_log();
    logging_enabled = true;
  }
  void TearDown() override {
    syslog_set_server(str());
    logging_enabled = false;
    clear_log();
    log_file_queue.clear();
  }
  static bool logged(const std::string& text) {
    for (const log_entry& e : system_log.entries)
      if (to_std(e.text) == text) return true;
    return false;
  }
};

TEST_F(SyslogTest, DatagramHoldsPriorityTimeHostTextAndExtra) {
  receiver r;
  ASSERT_GT(r.port(), 0);
  std::string server = "127.0.0.1:" + std::to_string(r.port());
  syslog_set_server(str(server.c_str()));
  ASSERT_TRUE(syslog_enabled());
  EXPECT_TRUE(logged("syslog messages will be sent to " + server));
  std::string host = to_std(syslog_host_name());
  ASSERT_FALSE(host.empty());

  syslog_send(5, str("hello"), empty_str, march_third());
  EXPECT_EQ(r.next(), "<133>Mar 03 09:05:07 " + host + " hello ");  // ends with a blank
  syslog_send(2, str("two"), str("parts"), march_third());
  EXPECT_EQ(r.next(), "<130>Mar 03 09:05:07 " + host + " two parts");

  struct {
    int level;
    int priority;
  } levels[] = {{0, 128}, {4, 132}, {5, 133}, {6, 133}, {7, 134}, {8, 135}, {9, 135}, {100, 135}};
  for (const auto& l : levels) {
    SCOPED_TRACE(l.level);
    EXPECT_EQ(syslog_priority(l.level), l.priority);
    syslog_send(l.level, str("x"), empty_str, march_third());
    EXPECT_EQ(r.next().substr(0, 5), "<" + std::to_string(l.priority) + ">");
  }

  struct tm odd = march_third();
  odd.tm_mon = 12;
  odd.tm_mday = 31;
  EXPECT_EQ(to_std(syslog_line(1, str("t"), empty_str, odd, str("h"))), "<129>Jan 31 09:05:07 h t ");
}

TEST_F(SyslogTest, LongLinesAreCutTo1024Bytes) {
  receiver r;
  syslog_set_server(str(("127.0.0.1:" + std::to_string(r.port())).c_str()));
  std::string text(1500, 'x');
  text[1499] = 'y';
  syslog_send(5, str(text.c_str()), empty_str, march_third());
  std::string got = r.next();
  ASSERT_EQ(got.size(), 1024u);
  std::string whole = to_std(syslog_line(5, str(text.c_str()), empty_str, march_third(), syslog_host_name()));
  EXPECT_EQ(got, whole.substr(0, 1024));

  // A line of exactly 1024 bytes goes out whole.
  std::string head = to_std(syslog_line(5, empty_str, empty_str, march_third(), syslog_host_name()));
  std::string exact(1024 - head.size(), 'z');
  syslog_send(5, str(exact.c_str()), empty_str, march_third());
  got = r.next();
  EXPECT_EQ(got.size(), 1024u);
  EXPECT_EQ(got.back(), ' ');
}

TEST_F(SyslogTest, EmptyServerStopsSendingAtOnce) {
  receiver r;
  std::string server = "127.0.0.1:" + std::to_string(r.port());
  syslog_set_server(str(server.c_str()));
  syslog_set_server(str());
  EXPECT_FALSE(syslog_enabled());
  EXPECT_TRUE(logged("syslog is disabled on the PBX"));
  syslog_send(5, str("while disabled"), empty_str, march_third());
  syslog_set_server(str(server.c_str()));
  syslog_send(5, str("enabled again"), empty_str, march_third());
  EXPECT_NE(r.next().find("enabled again"), std::string::npos);
}

TEST_F(SyslogTest, DestinationDefaultsAndIpv6) {
  syslog_set_server(str("127.0.0.1"));
  EXPECT_EQ(to_std(syslog_destination().to_string()), "127.0.0.1:514");
  syslog_set_server(str("127.0.0.1:0"));
  EXPECT_EQ(syslog_destination().port, 514);
  syslog_set_server(str("syslog.example:600"));  // names are not resolved
  EXPECT_EQ(to_std(syslog_destination().to_string()), "0.0.0.0:600");

  receiver r6(true);
  if (r6.port() == 0) GTEST_SKIP() << "no IPv6 loopback";
  syslog_set_server(str(("[::1]:" + std::to_string(r6.port())).c_str()));
  EXPECT_EQ(to_std(syslog_destination().to_string()), "[::1]:" + std::to_string(r6.port()));
  syslog_send(3, str("over six"), empty_str, march_third());
  EXPECT_NE(r6.next().find("over six"), std::string::npos);
}

TEST_F(SyslogTest, LoggingThreadSendsSystemLogLines) {
  single_threaded = false;
  receiver r;
  syslog_set_server(str(("127.0.0.1:" + std::to_string(r.port())).c_str()));
  std::thread t(run_logging_loop);
  log_add_message_global(log_cat_sip, 2, 0, str("to the collector"), str("extra"));
  std::string got = r.next();
  stop_logging_loop();
  t.join();
  EXPECT_EQ(got.substr(0, 5), "<130>");
  EXPECT_NE(got.find(" to the collector extra"), std::string::npos) << got;
}

TEST_F(SyslogTest, ChangingTheServerWhileSending) {
  // The control side reopens the socket while the logging thread sends;
  // every datagram must arrive whole at one of the two servers.
  single_threaded = false;
  receiver a, b;
  std::string to_a = "127.0.0.1:" + std::to_string(a.port());
  std::string to_b = "127.0.0.1:" + std::to_string(b.port());
  syslog_set_server(str(to_a.c_str()));
  logging_enabled = false;  // the switches would otherwise fill the log
  std::atomic<bool> done{false};
  std::thread sender([&] {
    while (!done.load()) syslog_send(6, str("steady"), empty_str, march_third());
  });
  for (int i = 0; i < 200; i++) syslog_set_server(str((i % 2 ? to_a : to_b).c_str()));
  done = true;
  sender.join();
  syslog_set_server(str(to_a.c_str()));
  syslog_send(6, str("last"), empty_str, march_third());
  std::string host = to_std(syslog_host_name());
  for (receiver* r : {&a, &b}) {
    for (;;) {
      std::string got = r->next(200);
      if (got == "<none>") break;
      ASSERT_EQ(got.substr(0, 21), "<133>Mar 03 09:05:07 ");
      if (got.find(" last ") != std::string::npos) break;
      ASSERT_EQ(got, "<133>Mar 03 09:05:07 " + host + " steady ");
    }
  }
}

}  // namespace
