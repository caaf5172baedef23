// One run of the tellmar program from a test: started with a command line,
// its standard error (and, when asked, its standard output) read from pipes,
// and killed at the end together with every process the test names.
//
// Header-only; used on the test's own thread.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "process_wait.h"
#include "start_test_util.h"

class tellmar_run {
 public:
  // Without capture_output, standard output goes to /dev/null, so a long
  // run never blocks on a pipe nobody reads.
  explicit tellmar_run(const std::vector<std::string>& words, bool capture_output = false) {
    int err[2];
    int out[2] = {-1, -1};
    if (pipe(err) != 0) return;
    if (capture_output && pipe(out) != 0) {
      close(err[0]);
      close(err[1]);
      return;
    }
    pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(capture_output ? out[1] : null, 1);
      dup2(err[1], 2);
      for (int fd : {err[0], err[1], out[0], out[1]})
        if (fd >= 0) close(fd);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(TELLMAR_BINARY));
      for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
      argv.push_back(nullptr);
      execv(TELLMAR_BINARY, argv.data());
      _exit(127);
    }
    close(err[1]);
    err_fd = err[0];
    fcntl(err_fd, F_SETFL, O_NONBLOCK);
    if (capture_output) {
      close(out[1]);
      out_fd = out[0];
      fcntl(out_fd, F_SETFL, O_NONBLOCK);
    }
  }
  ~tellmar_run() {
    for (pid_t p : also_kill)
      if (p > 0) kill(p, SIGKILL);
    if (pid > 0 && !reaped) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (err_fd >= 0) close(err_fd);
    if (out_fd >= 0) close(out_fd);
  }
  tellmar_run(const tellmar_run&) = delete;
  tellmar_run& operator=(const tellmar_run&) = delete;

  // Exit status, or -1 when the process did not end within the bound.
  int wait_exit(double seconds) {
    int status = 0;
    if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds)) return -1;
    reaped = true;
    drain();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  const std::string& standard_error() {
    drain();
    return err_text;
  }
  // Empty unless the run was started with capture_output.
  const std::string& standard_output() {
    drain();
    return out_text;
  }

  pid_t pid = -1;
  std::vector<pid_t> also_kill;

 private:
  static void read_all(int fd, std::string& into) {
    if (fd < 0) return;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, static_cast<size_t>(n));
  }
  void drain() {
    read_all(err_fd, err_text);
    read_all(out_fd, out_text);
  }
  int err_fd = -1;
  int out_fd = -1;
  bool reaped = false;
  std::string err_text;
  std::string out_text;
};
