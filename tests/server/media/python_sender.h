// A python3 peer of a leg's media: the script runs with the given arguments
// (standard output into a file) while this thread turns the media loop, until
// it ends or the time is up; then it is killed by its pid. The leg starts
// sending before and stops after. Test thread only.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "server/call_port/call_port.h"
#include "server/core/media_loop.h"
#include "tests/support/sipp_peer.h"

extern char** environ;

namespace python_sender {

// Whether the script ended by itself within `limit_ms`; false also when it
// could not be started.
inline bool run_with_media_loop(call_port& leg, const std::string& script, std::vector<std::string> args,
                                const std::string& output, int64_t limit_ms) {
  args.insert(args.begin(), script);
  args.insert(args.begin(), "python3");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;

  leg.start_sending();
  media_loop loop;
  const int64_t deadline = sipp_peer::monotonic_ms() + limit_ms;
  int status = 0;
  bool exited = false;
  while (sipp_peer::monotonic_ms() < deadline) {
    media_loop_pass(loop);
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      break;
    }
  }
  if (!exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  leg.rtcp_timer.clear();
  leg.sending = false;
  return exited;
}

}  // namespace python_sender
