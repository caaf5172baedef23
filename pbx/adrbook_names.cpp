#include "pbx/adrbook_names.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"

str adrbook_display_name(int32_t entry) {
  const str first = adrbook.get(entry, col_adrbook_first);
  const str last = adrbook.get(entry, col_adrbook_name);
  if (!first.empty() && !last.empty()) {
    str shown = first;
    shown.append_char(' ');
    shown += last;
    return shown;
  }
  if (!first.empty()) return first;
  if (!last.empty()) return last;
  return adrbook.get(entry, col_adrbook_company);
}
