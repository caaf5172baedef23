#include "db/accounts/name_addr_party_standin.h"

#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/name_addr.h"

str name_addr_party(const str& name_addr_text, int32_t domain) {
  name_addr na(name_addr_text);
  ::uri& u = na.get_uri();
  str host = u.get_host();
  if (u.get_parameter(str("user")).equals_nocase_cstring("phone") ||
      (domain > 0 && !host.empty() && find_domain_by_alias(host) == domain))
    return u.user_or_number();
  return str::format("%s@%s", fmt_str(u.user), fmt_str(domains.get(domain, col_domains_name)));
}
