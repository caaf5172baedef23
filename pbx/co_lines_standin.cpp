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

bool release_co_line_if_expired(int32_t) { return false; }

void seize_coline(uint32_t co_line, uint32_t leg) {
  colines.set(static_cast<int32_t>(co_line), col_colines_leg, str::str_unsigned(leg), true, true);
}
