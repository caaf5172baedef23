// tshark on the loopback device for the sipp tests: a capture of what
// crossed lo into a file, and the reading of tshark's RTP stream table.
//
// Header-only, the test's thread only; a test skips what needs tshark
// when it is missing or may not capture.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/python_peer.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace lo_tshark {

// tshark on the loopback device, for what crossed it: a capture in a file
// of the test's directory, read back with tshark's own analyses.
class lo_capture {
 public:
  explicit lo_capture(std::string file) : file_(std::move(file)) {}
  ~lo_capture() { stop(); }

  // Starts capturing UDP; false when tshark is missing or may not capture
  // (it must have written its file header within 5 s).
  bool start(int seconds) {
    if (!python_peer::on_path("tshark")) return false;
    const std::string duration = "duration:" + std::to_string(seconds);
    const char* argv[] = {"tshark", "-i", "lo", "-f", "udp", "-a", duration.c_str(), "-q", "-w", file_.c_str(),
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid_, "tshark", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    for (int i = 0; i < 250; ++i) {
      if (file_text(file_).size() > 0) {
        usleep(300000);  // the capture filter is set just after the header
        return true;
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return false;
      }
      usleep(20000);
    }
    stop();
    return false;
  }
  // Ends the capture (tshark writes out what it holds on SIGINT).
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGINT);
    int status = 0;
    for (int i = 0; i < 300 && waitpid(pid_, &status, WNOHANG) != pid_; ++i) usleep(10000);
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, WNOHANG);
    pid_ = 0;
  }
  static std::string shell(const std::string& command) {
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return "";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
    return out;
  }

 private:
  std::string file_;
  pid_t pid_ = 0;
};

// One RTP stream of tshark's rtp,streams table.
struct rtp_stream {
  std::string source, destination, payload;
  int packets = 0;
  int lost = 0;
};

inline std::vector<rtp_stream> rtp_streams_of(const std::string& table) {
  std::vector<rtp_stream> out;
  for (const std::string& line : lines_of(table)) {
    // start end src sport dst dport ssrc payload packets lost (percent) ...
    std::vector<std::string> w;
    size_t at = 0;
    while (at < line.size()) {
      size_t start = line.find_first_not_of(' ', at);
      if (start == std::string::npos) break;
      size_t end = line.find(' ', start);
      if (end == std::string::npos) end = line.size();
      w.push_back(line.substr(start, end - start));
      at = end;
    }
    if (w.size() < 10 || w[6].rfind("0x", 0) != 0) continue;
    rtp_stream s;
    s.source = w[2] + ":" + w[3];
    s.destination = w[4] + ":" + w[5];
    s.payload = w[7];
    s.packets = atoi(w[8].c_str());
    s.lost = atoi(w[9].c_str());
    out.push_back(s);
  }
  return out;
}

}  // namespace lo_tshark
