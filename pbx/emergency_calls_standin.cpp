// Until emergency calls exist: the entries of the domain's e911 list in
// order, cleaned, compared byte for byte; the first empty entry ends the list.
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/emergency_calls.h"
#include "web/phone_number_standin.h"

bool find_emergency_number(int32_t domain, const str& number, int32_t& index) {
  const str list = domains.get(domain, col_domains_e911);
  for (int32_t i = 0;; ++i) {
    const str entry = list.field(i, ' ');
    if (entry.empty()) return false;
    if (clean_phone_number(domain, entry) == number) {
      index = i;
      return true;
    }
  }
}
