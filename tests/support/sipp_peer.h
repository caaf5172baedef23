// Runs sipp (package sip-tester) as the SIP peer of a test on loopback: a
// scenario text written into a scratch directory of its own, the ports it
// binds, a bounded run, its exit code and the messages it sent and got.
//
// The test keeps calling its own pass (reading sockets, draining queues)
// between the checks of running(); sipp never outlives its sipp_run, which
// stops it when the test leaves early. Header-only, the test's thread only.
//
// sipp's exit codes: 0 every call passed its scenario, 1 some call failed,
// 97 sipp stopped before its calls were done, 99 no call was made, 255 and
// 254 (-1, -2) sipp could not start (bad arguments, socket in use).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/python_peer.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace sipp_peer {

inline bool installed() { return python_peer::on_path("sipp"); }

// The scenario step that answers the request just received with a bare 200
// OK (its Via, From, To, Call-ID and CSeq copied back).
inline const std::string ok_to_last_request = R"(  <send>
    <![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:]
[last_Call-ID:]
[last_CSeq:]
Content-Length: 0

    ]]>
  </send>
)";

// A loopback port that is free now (SOCK_DGRAM or SOCK_STREAM). For a port
// pair (sipp's RTP takes its media port and the one above) ask with
// pair=true: both are free and the first is even.
inline int free_port(int type = SOCK_DGRAM, bool pair = false) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    const int port = ntohs(a.sin_port);
    close(fd);
    if (!pair) return port;
    if (port % 2 != 0 || port > 65530) continue;
    bool free = true;
    for (int p : {port, port + 1, port + 2, port + 3}) {
      int probe = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in b{};
      b.sin_family = AF_INET;
      b.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      b.sin_port = htons(static_cast<uint16_t>(p));
      free = free && bind(probe, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0;
      close(probe);
    }
    if (free) return port;
  }
  return 0;
}

// Waits up to ms for something (sipp) to bind the UDP port on the loopback
// address; true once it is bound.
inline bool wait_bound(int port, int ms, const char* address = "127.0.0.1") {
  const auto bound = [port, address] {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address, &a.sin_addr);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool taken = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
    close(fd);
    return taken;
  };
  for (int waited = 0; waited < ms; waited += 10) {
    if (bound()) return true;
    usleep(10000);
  }
  return bound();
}

inline int64_t monotonic_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// One sipp process. start() adds what every run needs to the arguments:
// the scenario, the loopback address, no keyboard, the message trace and
// sipp's own time-out (a run that times out fails), so a test only gives
// the target, transport, ports and call count.
class sipp_run {
 public:
  explicit sipp_run(const char* name = "sipp_peer") : dir_(name) {}
  ~sipp_run() { stop(); }
  sipp_run(const sipp_run&) = delete;
  sipp_run& operator=(const sipp_run&) = delete;

  bool start(const std::string& scenario, const std::vector<std::string>& arguments, int timeout_s = 15) {
    if (dir_.path().empty()) return false;
    const std::string file = dir_.write("scenario.xml", scenario);
    std::vector<std::string> words{"sipp", "-sf", file, "-i", "127.0.0.1", "-nostdin", "-trace_msg",
                                   "-message_file", dir_.file("messages.log"), "-trace_err", "-error_file",
                                   dir_.file("errors.log"), "-timeout", std::to_string(timeout_s) + "s",
                                   "-timeout_error"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // sipp writes its logs where it runs: the scratch directory.
    posix_spawn_file_actions_addchdir_np(&actions, dir_.path().c_str());
    const int spawned = posix_spawnp(&pid_, "sipp", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) pid_ = 0;
    deadline_ms_ = monotonic_ms() + (timeout_s + 5) * 1000;
    return pid_ > 0;
  }

  // True while sipp runs and its time (its own time-out and 5 s more) is
  // not over; past it sipp is killed.
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      finish(status);
      return false;
    }
    if (monotonic_ms() < deadline_ms_) return true;
    stop();
    return false;
  }

  // Waits for the end without doing anything else (at most ms).
  int wait(int ms) {
    const int64_t until = monotonic_ms() + ms;
    while (running() && monotonic_ms() < until) usleep(10000);
    stop();
    return exit_code_;
  }

  // Ends a run still going (SIGTERM, then SIGKILL after a second).
  void stop() {
    if (pid_ <= 0) return;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) {
      kill(pid_, SIGTERM);
      const int64_t until = monotonic_ms() + 1000;
      while (waitpid(pid_, &status, WNOHANG) != pid_) {
        if (monotonic_ms() > until) {
          kill(pid_, SIGKILL);
          waitpid(pid_, &status, 0);
          break;
        }
        usleep(10000);
      }
      killed_ = true;
    }
    finish(status);
  }

  // The exit code once sipp ended by itself; -1 while it runs or when it
  // was stopped or killed.
  int exit_code() const { return exit_code_; }
  bool passed() const { return exit_code_ == 0; }
  // Every message sipp sent and received, and its errors, for failure output.
  std::string messages() const { return dir_.read("messages.log"); }
  std::string errors() const { return dir_.read("errors.log"); }
  std::string report() const {
    return "sipp exit " + std::to_string(exit_code_) + (killed_ ? " (stopped)" : "") + "\nerrors:\n" + errors() +
           "\nmessages:\n" + messages();
  }
  const temp_dir& dir() const { return dir_; }

 private:
  void finish(int status) {
    exit_code_ = !killed_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = 0;
  }

  temp_dir dir_;
  pid_t pid_ = 0;
  int64_t deadline_ms_ = 0;
  int exit_code_ = -1;
  bool killed_ = false;
};

}  // namespace sipp_peer
