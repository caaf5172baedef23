// CO line release works on the table.
#include "pbx/co_lines.h"

#include "db/schema/tables.h"

void release_leg_co_lines(int32_t leg) {
  static const str* user = new str("user");
  static const str* ts = new str("ts");
  static const str* leg_column = new str("leg");
  str id = str::str_int(leg);
  for (int32_t row = colines.first(); row != 0; row = colines.next(row)) {
    if (colines.get(row, *leg_column) != id) continue;
    colines.set(row, *user, str(), false, false);
    colines.set(row, *ts, str(), false, false);
    colines.set(row, *leg_column, str(), true, true);
  }
}
