// One keep-alive run. The delay to the next run is taken before the slower
// jobs, and each run aims at the next multiple of 15 again, so a late run
// does not push the ones after it.
#include "app/keep_alive.h"

#include "app/threads.h"
#include "bus/post_maintenance.h"
#include "db/schema/tables.h"
#include "foundation/clock.h"
#include "foundation/profiler.h"
#include "foundation/timer.h"
#include "integrations/activesync_standin.h"
#include "pbx/acd_standin.h"
#include "pbx/trunks/co_lines.h"
#include "pbx/conference_standin.h"
#include "pbx/service_flags_standin.h"
#include "pbx/wakeup_list_standin.h"
#include "system/reboot_check.h"
#include "system/resource_usage_standin.h"

timer keep_alive_tick;

namespace {

// Calls and legs, globally and per domain (ids compared as decimal text).
void record_call_statistics() {
  static const str* domain_column = new str("domain");
  record_calls_legs(cobjs.size(), legs.size());
  for (int32_t domain = domains.first(); domain != 0; domain = domains.next(domain)) {
    const str id = str::str_int(domain);
    record_domain_calls_legs(domain, cobjs.count(*domain_column, id), legs.count(*domain_column, id));
  }
}

}  // namespace

void arm_keep_alive_timer(int32_t delay_seconds) {
  static const bool named = [] {
    set_callback_name(keep_alive_timer, "keep_alive_timer");
    return true;
  }();
  (void)named;
  keep_alive_tick.callback(ctrl_timer_queue, seconds_to_ns(delay_seconds), callback_argument(keep_alive_timer));
}

void keep_alive_timer() {
  ctrl_run_mutex.must_own("keep_alive_timer", 1);
  static const str* scope_name = new str("Keep alive timer");
  profiling_scope scope(*scope_name);
  check_reboot();
  const int32_t delay = service_flags_tick();
  process_wakeup_list();
  acd_outbound_tick();
  process_co_lines();
  post_refresh_trunk_registration();
  update_conference_status();
  activesync_timer_sync(delay);
  record_call_statistics();
  arm_keep_alive_timer(delay);
}
