// No conference exists until the conference subsystem is built.
#include "pbx/conference_standin.h"

#include "foundation/profiler.h"

void update_conference_status() {
  static const str scope_name("Update conference status");
  profiling_scope scope(scope_name);
}
