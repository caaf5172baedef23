// Domain alias replacement: every check first, then the old rows go and the
// new ones come in one run under the caller's ctrl_run_mutex, so no lookup
// ever sees the domain without names.
#include "db/accounts/domain_aliases.h"

#include "db/accounts/lookup.h"
#include "db/schema/tables.h"
#include "pbx/soap/domains.h"
#include "system/acme_standin.h"

bool domain_alias_available(int32_t domain_id, const str& name) {
  const int32_t row = domain_alias.find(col_domain_alias_name, name);
  if (row == 0) return true;
  const str holder = domain_alias.get(row, col_domain_alias_domain);
  return holder.is_number() && holder.to_int() == domain_id;
}

str set_domain_aliases(int32_t domain_id, const std::vector<str>& names) {
  if (names.empty()) return str("empty");
  std::vector<str> lowered;
  lowered.reserve(names.size());
  for (const str& name : names) {
    str lower = name.to_lower();
    if (!is_valid_domain_name(lower) || !domain_alias_available(domain_id, lower))
      return str("invalid");
    bool repeated = false;
    for (const str& earlier : lowered) repeated = repeated || earlier == lower;
    if (!repeated) lowered.push_back(lower);
  }

  const str domain = str::str_int(domain_id);
  domain_alias.delete_where(col_domain_alias_domain, domain);
  for (const str& lower : lowered) {
    const int32_t row = domain_alias.create_row(false);
    domain_alias.set(row, col_domain_alias_domain, domain, false, true);
    domain_alias.set(row, col_domain_alias_name, lower, true, true);
  }
  domains.set(domain_id, col_domains_name, lowered.front(), true, true);
  post_replicate_domains();
  domain_acme(domain_id);
  return str("ok");
}
