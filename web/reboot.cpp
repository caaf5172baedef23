// Reboot through the platform's stop operations.
#include "web/reboot.h"

#include "foundation/file_util.h"
#include "foundation/log.h"
#include "system/stop_platform.h"

namespace {

void log_reboot(int level, const char* text) {
  if (should_log(log_cat_general, level)) log_add_message_global(log_cat_general, level, 0, str(text), empty_str);
}

}  // namespace

void reboot_system() {
  write_file(str("{\"reason\":\"reboot\"}"), str("reboot.txt"));
  platform_stop.sync_disks();
  log_reboot(1, "The PBX will be rebooted in 10 seconds...");
  log_reboot(1, "Writing all the unsaved data to the disk....");
  platform_stop.wait_secs(10);
  if (!platform_stop.reboot_machine()) log_reboot(1, "Reboot failed");
}
