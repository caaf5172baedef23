// reboot_event "next" waits for the last call leg to go, "update" also for a
// successful software update; the stop itself goes through platform_stop.
#include "system/reboot_check.h"

#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/file_util.h"
#include "foundation/log.h"
#include "foundation/profiler.h"
#include "foundation/run_mutexes.h"
#include "system/stop_platform.h"
#include "web/reboot.h"

bool software_update_succeeded = false;

namespace {

void log_stop(const char* text) {
  if (should_log(log_cat_general, 0)) log_add_message_global(log_cat_general, 0, 0, str(text), empty_str);
}

}  // namespace

void check_reboot() {
  ctrl_run_mutex.must_own("check_reboot", 1);
  static const str scope_name("Check reboot");
  profiling_scope scope(scope_name);
  str event = ctrl_read_registry(reg_reboot_event);
  if (event.equals_cstring("next")) {
    if (legs.row_count() > 0) return;
    ctrl_write_registry(reg_reboot_event, str(), true);
    wait_secs(10);
    if (ctrl_read_registry(reg_reboot_action).equals_cstring("exit")) {
      log_stop("Automatic shutdown");
      write_file(str("{\"reason\":\"exit\"}"), str("reboot.txt"));
      wait_secs(1);
      platform_stop.exit_process(0, true);
      return;
    }
    log_stop("Automatic reboot");
    reboot_system();
    wait_secs(60);
    return;
  }
  if (event.equals_cstring("update")) {
    if (legs.row_count() > 0 || !software_update_succeeded) return;
    log_stop("Reboot after software update");
    write_file(str("{\"reason\":\"update\"}"), str("reboot.txt"));
    platform_stop.exit_process(0, false);
  }
}
