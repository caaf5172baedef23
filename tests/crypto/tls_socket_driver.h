// Runs our tls objects over real loopback sockets against openssl child
// processes (s_server, s_client) for the interoperability tests: starting
// and always killing the children, TCP and UDP sockets on 127.0.0.1, and the
// owner's side of a connection: feeding received bytes to the tls, writing
// out what it produces and, for DTLS, transmitting and retransmitting the
// flight the way the WebRTC owner does.
//
// Header-only and for tests alone. Everything runs on the test's thread;
// each call into a tls holds ctrl_run_mutex, as the control side does. Every
// wait is bounded by a deadline, so a peer that stops talking fails the test
// instead of hanging it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "crypto/tls.h"
#include "foundation/mutex.h"
#include "foundation/run_mutexes.h"
#include "foundation/str.h"

namespace tls_socket_driver {

using steady = std::chrono::steady_clock;

// A moment some milliseconds from now.
class deadline {
 public:
  explicit deadline(int ms) : at_(steady::now() + std::chrono::milliseconds(ms)) {}
  bool passed() const { return steady::now() >= at_; }
  int remaining_ms() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at_ - steady::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
  }

 private:
  steady::time_point at_;
};

inline std::string as_std(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }
inline str as_str(const std::string& s) { return str(s.data(), static_cast<int32_t>(s.size())); }

inline void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Whether fd becomes readable within ms.
inline bool readable_within(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

// One child process with its standard input on a pipe and its standard output
// and error together on another. The child gets SIGKILL when this object
// goes, and also when the test program dies, so no child outlives a test.
class child {
 public:
  child() = default;
  ~child() { stop(); }
  child(const child&) = delete;
  child& operator=(const child&) = delete;

  bool start(const std::vector<std::string>& argv) {
    stop();
    output_.clear();
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return false;
    }
    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls are allowed.
    const std::string program = find_program(argv.empty() ? std::string() : argv[0]);
    if (program.empty()) return false;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      execv(program.c_str(), args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (pid_ < 0) {
      close(in[1]);
      close(out[0]);
      pid_ = -1;
      return false;
    }
    input_ = in[1];
    output_fd_ = out[0];
    set_nonblocking(output_fd_);
    signal(SIGPIPE, SIG_IGN);
    command_.clear();
    for (const std::string& a : argv) command_ += (command_.empty() ? "" : " ") + a;
    return true;
  }

  void write_input(const std::string& text) {
    if (input_ < 0) return;
    size_t at = 0;
    while (at < text.size()) {
      const ssize_t n = ::write(input_, text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
  }
  void close_input() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }

  // Takes whatever output is there, waiting up to ms for the first byte.
  void read_output(int ms) {
    if (output_fd_ < 0) return;
    if (ms > 0 && !readable_within(output_fd_, ms)) return;
    char buf[8192];
    for (;;) {
      const ssize_t n = ::read(output_fd_, buf, sizeof buf);
      if (n > 0) {
        output_.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n == 0) {
        close(output_fd_);
        output_fd_ = -1;
      }
      break;
    }
  }

  bool wait_for_output(const std::string& text, const deadline& until) {
    for (;;) {
      if (output_.find(text) != std::string::npos) return true;
      if (output_fd_ < 0 || until.passed()) return false;
      read_output(std::min(until.remaining_ms(), 50));
    }
  }

  // Whether the child ended before the deadline; its output is read meanwhile.
  bool wait_exit(const deadline& until) {
    while (pid_ > 0) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        break;
      }
      if (until.passed()) return false;
      read_output(20);
    }
    read_output(0);
    return true;
  }

  void stop() {
    close_input();
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    read_output(0);
    if (output_fd_ >= 0) close(output_fd_);
    output_fd_ = -1;
  }

  // The program's path: as given when it holds a slash, else the first
  // executable of that name on PATH; empty when there is none.
  static std::string find_program(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos)
      return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= dirs.size()) {
      size_t end = dirs.find(':', at);
      if (end == std::string::npos) end = dirs.size();
      const std::string candidate = (end > at ? dirs.substr(at, end - at) : std::string(".")) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      at = end + 1;
    }
    return std::string();
  }

  bool running() const { return pid_ > 0; }
  bool output_open() const { return output_fd_ >= 0; }
  int exit_status() const { return exit_status_; }
  const std::string& output() const { return output_; }
  const std::string& command() const { return command_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_fd_ = -1;
  int exit_status_ = -1;
  std::string output_;
  std::string command_;
};

// A socket that closes itself.
class socket_fd {
 public:
  socket_fd() = default;
  explicit socket_fd(int fd) : fd_(fd) {}
  ~socket_fd() { reset(); }
  socket_fd(socket_fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  socket_fd& operator=(socket_fd&& o) noexcept {
    reset();
    fd_ = std::exchange(o.fd_, -1);
    return *this;
  }
  socket_fd(const socket_fd&) = delete;
  socket_fd& operator=(const socket_fd&) = delete;
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

inline sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

inline int bound_port(int fd) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return 0;
  return ntohs(a.sin_port);
}

// A socket of the type bound to 127.0.0.1 on a port the system chose; port
// gets the number.
inline socket_fd bind_loopback(int type, int* port) {
  socket_fd s(socket(AF_INET, type | SOCK_CLOEXEC, 0));
  if (!s.ok()) return s;
  const sockaddr_in a = loopback(0);
  if (bind(s.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return socket_fd();
  *port = bound_port(s.get());
  return s;
}

// A port that was free a moment ago, for a child that must listen itself.
inline int free_port(int type) {
  int port = 0;
  socket_fd s = bind_loopback(type, &port);
  return s.ok() ? port : 0;
}

inline socket_fd listen_tcp(int* port) {
  socket_fd s = bind_loopback(SOCK_STREAM, port);
  if (s.ok() && listen(s.get(), 4) != 0) return socket_fd();
  return s;
}

inline socket_fd accept_within(const socket_fd& listener, const deadline& until) {
  if (!readable_within(listener.get(), until.remaining_ms())) return socket_fd();
  return socket_fd(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
}

// Connects to a child's listener, trying again while it is not up yet.
inline socket_fd connect_tcp(int port, const deadline& until) {
  const sockaddr_in a = loopback(port);
  while (!until.passed()) {
    socket_fd s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connect(s.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return s;
    usleep(20000);
  }
  return socket_fd();
}

inline bool send_all(int fd, const str& bytes) {
  int32_t at = 0;
  while (at < bytes.length()) {
    const ssize_t n = ::send(fd, bytes.data() + at, static_cast<size_t>(bytes.length() - at), MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return false;
    }
    at += static_cast<int32_t>(n);
  }
  return true;
}

// The owner of one TLS connection on a TCP socket.
class tls_stream {
 public:
  tls_stream(tls& t, socket_fd fd) : t_(t), fd_(std::move(fd)) { set_nonblocking(fd_.get()); }

  // Writes out what the tls has for the wire, after queueing data.
  void send(const std::string& data = std::string()) {
    str out;
    {
      mutex_guard g(ctrl_run_mutex, "tls_stream::send");
      out = t_.send(as_str(data));
    }
    if (!out.empty() && !send_all(fd_.get(), out)) peer_gone_ = true;
  }

  // Waits up to ms for bytes, feeds them to the tls and flushes its answer.
  void step(int ms) {
    if (peer_gone_) {
      if (ms > 0) usleep(static_cast<useconds_t>(ms) * 1000);
      return;
    }
    if (!readable_within(fd_.get(), ms)) return;
    char buf[16384];
    const ssize_t n = ::recv(fd_.get(), buf, sizeof buf, 0);
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
      peer_gone_ = true;
      return;
    }
    {
      mutex_guard g(ctrl_run_mutex, "tls_stream::step");
      received_ += as_std(t_.receive(str(buf, static_cast<int32_t>(n))));
    }
    send();
  }

  // Steps until done() holds, the deadline passes or the peer closes and
  // nothing is left; the final value of done().
  bool run_until(const std::function<bool()>& done, const deadline& until) {
    while (!done()) {
      if (until.passed() || peer_gone_) return done();
      step(std::min(until.remaining_ms(), 20));
    }
    return true;
  }

  void close_socket() { fd_.reset(); peer_gone_ = true; }

  const std::string& received() const { return received_; }
  bool peer_gone() const { return peer_gone_; }

 private:
  tls& t_;
  socket_fd fd_;
  std::string received_;
  bool peer_gone_ = false;
};

// The owner of one DTLS connection on a UDP socket: after the start and after
// each datagram fed in it transmits the flight when the handshake asks for
// it, packing records into datagrams of at most 1400 bytes, and retransmits
// it after 1, 2, 4 ... seconds until the keys are there.
class dtls_datagrams {
 public:
  // A client socket is connected to the peer; a server socket learns the
  // peer from the first datagram.
  dtls_datagrams(tls& t, socket_fd fd, bool connected) : t_(t), fd_(std::move(fd)), connected_(connected) {}

  // The owner's check after starting a connection or feeding a datagram.
  void after_input() {
    bool ready;
    {
      mutex_guard g(ctrl_run_mutex, "dtls_datagrams::after_input");
      ready = t_.flight_ready;
      t_.flight_ready = false;
    }
    if (!ready) return;
    interval_s_ = 1;
    transmit();
  }

  void step(int ms) {
    if (timer_armed_ && retransmit_at_ <= steady::now()) {
      timer_armed_ = false;
      transmit();
    }
    int wait = ms;
    if (timer_armed_) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(retransmit_at_ - steady::now()).count();
      if (left < wait) wait = left < 0 ? 0 : static_cast<int>(left);
    }
    if (!readable_within(fd_.get(), wait)) return;
    char buf[65536];
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    const ssize_t n =
        recvfrom(fd_.get(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n <= 0) return;
    if (!connected_) {
      if (connect(fd_.get(), reinterpret_cast<const sockaddr*>(&from), from_len) != 0) return;
      connected_ = true;
    }
    ++datagrams_in_;
    {
      mutex_guard g(ctrl_run_mutex, "dtls_datagrams::step");
      received_ += as_std(t_.dtls_receive(str(buf, static_cast<int32_t>(n))));
    }
    after_input();
  }

  bool run_until(const std::function<bool()>& done, const deadline& until) {
    while (!done()) {
      if (until.passed()) return done();
      step(std::min(until.remaining_ms(), 20));
    }
    return true;
  }

  // Application data as one protected record in its own datagram.
  void send_data(const std::string& data) {
    str record;
    {
      mutex_guard g(ctrl_run_mutex, "dtls_datagrams::send_data");
      record = t_.protect_record(tls_application_data, as_str(data));
    }
    if (connected_) ::send(fd_.get(), record.data(), static_cast<size_t>(record.length()), MSG_NOSIGNAL);
  }

  const std::string& received() const { return received_; }
  int transmissions() const { return transmissions_; }

 private:
  void transmit() {
    std::map<uint32_t, str> records;
    bool done;
    {
      mutex_guard g(ctrl_run_mutex, "dtls_datagrams::transmit");
      records = t_.dtls_flight();
      done = t_.srtp_keys_ready;
    }
    ++transmissions_;
    str datagram;
    auto flush = [&] {
      if (!datagram.empty() && connected_)
        ::send(fd_.get(), datagram.data(), static_cast<size_t>(datagram.length()), MSG_NOSIGNAL);
      datagram.clear();
    };
    for (const auto& entry : records) {
      if (!datagram.empty() && datagram.length() + entry.second.length() > 1400) flush();
      datagram += entry.second;
    }
    flush();
    timer_armed_ = false;
    if (done || interval_s_ >= 60) return;
    retransmit_at_ = steady::now() + std::chrono::seconds(interval_s_);
    timer_armed_ = true;
    interval_s_ *= 2;
  }

  tls& t_;
  socket_fd fd_;
  bool connected_;
  int interval_s_ = 1;
  bool timer_armed_ = false;
  steady::time_point retransmit_at_{};
  int transmissions_ = 0;
  int datagrams_in_ = 0;
  std::string received_;
};

// The text after "label" up to the end of its line, or empty.
inline std::string value_after(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  if (at == std::string::npos) return "";
  const size_t start = at + label.size();
  const size_t end = text.find('\n', start);
  std::string v = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  while (!v.empty() && (v.back() == '\r' || v.back() == ' ')) v.pop_back();
  return v;
}

// The value of a "label value" line of the child's output once the whole
// line is there; empty when it does not come in time.
inline std::string wait_for_value(child& c, const std::string& label, const deadline& until) {
  for (;;) {
    const std::string& out = c.output();
    const size_t at = out.find(label);
    if (at != std::string::npos && out.find('\n', at) != std::string::npos) return value_after(out, label);
    if (until.passed() || !c.output_open()) return "";
    c.read_output(std::min(until.remaining_ms(), 20));
  }
}

}  // namespace tls_socket_driver
