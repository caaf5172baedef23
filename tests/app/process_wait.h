// Waiting on a running tellmar process from a test: a bounded poll of a
// condition, and the thread count the kernel reports for a process.
//
// Header-only, for the tests that start the program; used on the test's
// own thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

// Waits up to the bound for the condition, checking every 20 ms.
template <typename F>
bool eventually(F condition, double seconds) {
  using clock = std::chrono::steady_clock;
  auto end = clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

// The "Threads:" line of /proc/<pid>/status; 0 when the process is gone.
inline int thread_count(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return 0;
}
