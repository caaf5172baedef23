// What a scheduled stop does to the process and the machine: sleeping,
// flushing the file systems, rebooting, ending the process.
//
// The operations are function pointers so that tests install recorders in
// their place: no test sleeps for real, reboots the machine or ends the test
// program. The pointers are set at start (or by a test) and only read after.
#pragma once

#include <cstdint>

struct stop_platform {
  void (*wait_secs)(int32_t seconds);
  void (*sync_disks)();
  // Asks the system to reboot now; false when it refuses.
  bool (*reboot_machine)();
  // Ends the process with the status: at once without exit handlers, or as
  // a normal exit.
  void (*exit_process)(int32_t status, bool at_once);
};

extern stop_platform platform_stop;

// The operations of the running system, which platform_stop holds unless a
// test replaced them.
stop_platform real_stop_platform();

// Sleeps; the caller must not hold srv_run_mutex.
void wait_secs(int32_t seconds);
