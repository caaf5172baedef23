#include "pbx/adrbook_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"

namespace {

int32_t match_entry(const str& owner_column, const str& owner, const str& number) {
  for (const str* column : {&col_adrbook_number, &col_adrbook_mobile, &col_adrbook_fax})
    for (int32_t id : adrbook.select(*column, number))
      if (adrbook.get(id, owner_column) == owner) return id;
  return 0;
}

}  // namespace

int32_t find_adrbook_entry(int32_t domain, int32_t user, const str& number) {
  if (number.empty()) return 0;
  if (user != 0) {
    const int32_t own = match_entry(col_adrbook_user, str::str_int(user), number);
    if (own != 0) return own;
  }
  for (const str* column : {&col_adrbook_number, &col_adrbook_mobile, &col_adrbook_fax})
    for (int32_t id : adrbook.select(*column, number))
      if (adrbook.get(id, col_adrbook_domain) == str::str_int(domain) && adrbook.get(id, col_adrbook_user).empty())
        return id;
  return 0;
}

str adrbook_display_name(int32_t entry) {
  const str first = adrbook.get(entry, col_adrbook_first), last = adrbook.get(entry, col_adrbook_name);
  if (first.empty() && last.empty()) return adrbook.get(entry, col_adrbook_company);
  if (first.empty() || last.empty()) return first.empty() ? last : first;
  return first + str(" ") + last;
}

int32_t ringing_response_code(int32_t) { return ctrl_read_registry(reg_ring180) == str("true") ? 180 : 183; }
