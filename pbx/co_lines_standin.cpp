#include "pbx/co_lines_standin.h"

#include "foundation/profiler.h"

void process_co_lines() {
  static const str scope_name("Process CO lines");
  profiling_scope scope(scope_name);
}
