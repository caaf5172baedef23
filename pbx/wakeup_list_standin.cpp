// No wake-up call can be placed until call objects exist.
#include "pbx/wakeup_list_standin.h"

#include "foundation/profiler.h"

void process_wakeup_list() {
  static const str scope_name("Process wakeup elements");
  profiling_scope scope(scope_name);
}
