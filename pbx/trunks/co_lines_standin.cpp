// Stand-in until the trunks' CO-line handling exists: the list as the
// busy notice needs it.
#include "pbx/trunks/co_lines.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/registrations_standin.h"

void co_line_list(int32_t trunk, str& out) {
  out = str();
  for (int32_t line : colines.select(col_colines_trunk, str::str_int(trunk))) {
    const int32_t account = users.find2(col_users_id, str::str_int(line), col_users_type, str("colines"));
    if (account == 0) continue;
    if (!out.empty()) out.append_char(' ');
    out += user_name(account);
    const str type = colines.get(line, col_colines_type);
    if (!type.empty()) out += str(":") + type;
  }
}
