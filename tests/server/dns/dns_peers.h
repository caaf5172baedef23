// The DNS servers the resolver tests talk to, on loopback only: dnsmasq with
// records given on its command line, and the scripted python3 stub servers
// beside this file. Each runs as a child process that the test stops (and
// reaps) when it ends; neither writes any file.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/clock.h"

namespace dns_test {

class child_process {
 public:
  child_process() = default;
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;
  ~child_process() { stop(); }

  // Starts argv[0] with pipes on its standard input and output; its
  // standard error goes to /dev/null.
  bool start(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]), close(in[1]);
      return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 2);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
    return pid_ > 0;
  }

  // The next line of its output without the LF; empty when none came
  // within the wait.
  std::string read_line(int wait_ms) {
    uint64_t end = now_ns() + static_cast<uint64_t>(wait_ms) * 1000000;
    for (;;) {
      size_t lf = buffer_.find('\n');
      if (lf != std::string::npos) {
        std::string line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        return line;
      }
      int64_t left = static_cast<int64_t>(end - now_ns()) / 1000000;
      if (left <= 0 || !fill(static_cast<int>(left))) return "";
    }
  }

  // Whatever output is waiting, without blocking.
  void poll_output() { fill(0); }
  const std::string& output() const { return buffer_; }

  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }

  void stop() {
    if (to_child_ >= 0) close(to_child_), to_child_ = -1;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      for (int i = 0; i < 200 && waitpid(pid_, nullptr, WNOHANG) == 0; i++) usleep(10000);
      if (waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
      pid_ = -1;
    }
    if (from_child_ >= 0) close(from_child_), from_child_ = -1;
  }

 private:
  bool fill(int wait_ms) {
    pollfd p{from_child_, POLLIN, 0};
    if (from_child_ < 0 || poll(&p, 1, wait_ms) <= 0) return false;
    char buf[4096];
    ssize_t n = read(from_child_, buf, sizeof buf);
    if (n <= 0) return false;
    buffer_.append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffer_;
};

// A UDP port on 127.0.0.1 that was free a moment ago.
inline int free_udp_port() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

// Whether a DNS server answers on 127.0.0.1:port within the wait.
inline bool answers_on(int port, int wait_ms) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  static const char query[] = "\x00\x01\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x05probe\x04test\x00\x00\x01\x00\x01";
  bool ok = false;
  for (int t = 0; t < wait_ms / 100 && !ok; t++) {
    sendto(fd, query, sizeof query - 1, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    pollfd p{fd, POLLIN, 0};
    char buf[512];
    ok = poll(&p, 1, 100) > 0 && recv(fd, buf, sizeof buf, 0) > 0;
  }
  close(fd);
  return ok;
}

constexpr const char* dnsmasq_path = "/usr/sbin/dnsmasq";

// dnsmasq on 127.0.0.1 and a free high port with only the given records;
// false when it is not installed or did not come up.
inline bool start_dnsmasq(child_process& p, int& port, const std::vector<std::string>& records) {
  if (access(dnsmasq_path, X_OK) != 0) return false;
  for (int attempt = 0; attempt < 5; attempt++) {
    port = free_udp_port();
    std::vector<std::string> argv = {dnsmasq_path, "--no-daemon", "--port=" + std::to_string(port),
                                     "--listen-address=127.0.0.1", "--bind-interfaces",
                                     "--no-resolv", "--no-hosts", "--conf-file=/dev/null",
                                     "--pid-file=", "--local=/test/"};
    argv.insert(argv.end(), records.begin(), records.end());
    if (!p.start(argv)) return false;
    if (answers_on(port, 3000)) return true;
    p.stop();
  }
  return false;
}

// The stub server of dns_stub_server.py; port is the one it printed.
inline bool start_stub(child_process& p, int& port) {
  if (access("/usr/bin/python3", X_OK) != 0) return false;
  std::string script = std::string(TELLMAR_SOURCE_DIR) + "/tests/server/dns/dns_stub_server.py";
  if (!p.start({"/usr/bin/python3", script})) return false;
  port = atoi(p.read_line(5000).c_str());
  return port > 0;
}

// The dnslib stub of dns_loop_stub.py, whose alias answers loop; false when
// /usr/bin/python3 or its dnslib is missing.
inline bool start_loop_stub(child_process& p, int& port) {
  if (access("/usr/bin/python3", X_OK) != 0) return false;
  std::string script = std::string(TELLMAR_SOURCE_DIR) + "/tests/server/dns/dns_loop_stub.py";
  if (!p.start({"/usr/bin/python3", script})) return false;
  port = atoi(p.read_line(5000).c_str());  // no port: dnslib is missing
  return port > 0;
}

}  // namespace dns_test
