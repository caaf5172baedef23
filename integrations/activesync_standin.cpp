// No ActiveSync account exists until the integration is built.
#include "integrations/activesync_standin.h"

#include "foundation/profiler.h"
#include "foundation/run_mutexes.h"

void activesync_timer_sync(int32_t seconds) {
  (void)seconds;
  ctrl_run_mutex.must_own("activesync_timer_sync", 1);
  static const str scope_name("Activesync timer");
  profiling_scope scope(scope_name);
}
