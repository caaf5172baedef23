// Failover state: no standby until system maintenance configures one.
#include "system/failover_standin.h"

namespace {

bool enabled_state = false;
bool inactive_state = true;

}  // namespace

bool failover_enabled() { return enabled_state; }

bool failover_inactive() { return inactive_state; }

void set_failover_state(bool enabled, bool inactive) {
  enabled_state = enabled;
  inactive_state = inactive;
}
