// No outbound call list exists until the ACD queues are built.
#include "pbx/acd_standin.h"

#include "foundation/profiler.h"

void acd_outbound_tick() {
  static const str scope_name("Start outbound call");
  profiling_scope scope(scope_name);
}
