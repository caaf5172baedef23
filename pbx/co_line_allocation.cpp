#include "pbx/co_line_allocation.h"

#include <vector>

#include "bus/setting_numbers.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/str_util.h"
#include "mail/notification_standin.h"
#include "pbx/trunks/co_lines.h"

namespace {

// The line the user has seized on this trunk, unless that seizure has run
// out (which releases it). Only the trunk's own lines count: a seizure on
// another trunk's line cannot carry a call over this one.
int32_t seized_line(const resultset& lines, int32_t user) {
  const str holder = str::str_int(user);
  for (int32_t line : lines) {
    if (colines.get(line, col_colines_user) != holder) continue;
    if (!release_co_line_if_expired(line)) return line;
    return 0;
  }
  return 0;
}

// The URI an inbound selection looks at: the To, the Contact or the
// destination, as the line's `ih` says.
bool selects(int32_t line, const uri& destination, const name_addr& to, const name_addr& contact) {
  const str name = colines.get(line, col_colines_in);
  if (name.empty()) return false;
  const str where = colines.get(line, col_colines_ih);
  ::uri target = where.equals_cstring("to")        ? name_addr(to).get_uri()
                 : where.equals_cstring("contact") ? name_addr(contact).get_uri()
                                                   : destination;
  return target.has_parameter(name) && target.get_parameter(name) == colines.get(line, col_colines_iv);
}

void send_busy_notice(int32_t trunk) {
  str list;
  co_line_list(trunk, list);
  const str subject = str::format("CO-line allocation failed on trunk %s", fmt_str(trunks.get(trunk, col_trunks_name)));
  const str body = wrap_lines(
      str::format("All lines %s are busy. This is a notification email. Do not reply.", fmt_str(list)), 72);
  send_system_notification(trunks.get(trunk, col_trunks_domain).to_int(), reg_email_coline_allocation, subject, body,
                           str());
}

}  // namespace

bool allocate_co_line(int32_t trunk, const str& excluded, int32_t& co_line, int32_t user, const uri& destination,
                      const name_addr& to, const name_addr& contact) {
  co_line = 0;
  const resultset lines = colines.select(col_colines_trunk, str::str_int(trunk));
  if (lines.empty()) return true;
  if (user != 0) {
    if (int32_t line = seized_line(lines, user)) {
      co_line = line;
      return true;
    }
  }
  std::vector<int32_t> candidates;
  for (int32_t line : lines) {
    if (colines.get(line, col_colines_leg).to_int() != 0) continue;
    if (!colines.get(line, col_colines_user).empty() && !release_co_line_if_expired(line)) continue;
    if (colines.get(line, col_colines_type) == excluded) continue;
    candidates.push_back(line);
  }
  for (int32_t line : candidates) {
    if (selects(line, destination, to, contact)) {
      co_line = line;
      return true;
    }
  }
  if (!candidates.empty()) {
    co_line = candidates.front();
    return true;
  }
  if (trunks.get(trunk, col_trunks_send_email).equals_cstring("true")) send_busy_notice(trunk);
  return false;
}
