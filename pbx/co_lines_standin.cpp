#include "pbx/co_lines_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/profiler.h"

void process_co_lines() {
  static const str scope_name("Process CO lines");
  profiling_scope scope(scope_name);
}

void co_line_release(int32_t coline) {
  colines.set(coline, col_colines_user, str(), false, false);
  colines.set(coline, col_colines_ts, str(), true, true);
}
