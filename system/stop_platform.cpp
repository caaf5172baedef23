// The running system's stop operations.
#include "system/stop_platform.h"

#include <sys/reboot.h>
#include <unistd.h>

#include <cstdlib>

namespace {

void sleep_seconds(int32_t seconds) {
  if (seconds > 0) sleep(static_cast<unsigned>(seconds));
}

void sync_all() { sync(); }

bool reboot_now() {
  sync();
  return reboot(RB_AUTOBOOT) == 0;
}

void end_process(int32_t status, bool at_once) {
  if (at_once) _exit(status);
  exit(status);
}

}  // namespace

stop_platform real_stop_platform() { return {sleep_seconds, sync_all, reboot_now, end_process}; }

stop_platform platform_stop = real_stop_platform();

void wait_secs(int32_t seconds) { platform_stop.wait_secs(seconds); }
