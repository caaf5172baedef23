#include "db/accounts/domain_create.h"

#include "db/accounts/lookup.h"
#include "db/accounts/star_codes.h"
#include "db/schema/tables.h"
#include "foundation/passwords.h"
#include "pbx/soap/domains.h"
#include "scripting/acme_standin.h"

str create_domain(const std::vector<str>& names) {
  if (names.empty()) return "empty";
  std::vector<str> lower;
  lower.reserve(names.size());
  for (const str& name : names) {
    lower.push_back(name.to_lower());
    if (!is_valid_domain_name(lower.back())) return "name";
  }
  for (const str& name : lower)
    if (find_domain_by_alias(name) != 0) return "exists";

  const int32_t id = domains.create_row(false);
  set_default_star_codes(id);
  // "a:" marks generated credentials; hand-set ones carry "m:".
  domains.set(id, "prov_user", "admin", false, true);
  domains.set(id, "prov_pass", str::format("a:%s", fmt_str(random_password())), false, true);
  domains.set(id, "prov_pin", str::format("a:%s", fmt_str(random_digits())), false, true);
  domains.set(id, "cfn_timeout", "10", false, true);
  domains.set(id, "mb_timeout", "30", false, true);
  domains.set(id, "mb_pinsize", "4", false, true);
  domains.set(id, "mb_prefix", "8", false, true);
  domains.set(id, "mb_size", "20", false, true);
  domains.set(id, "name", lower.front(), false, true);
  domains.set(id, "orbits", "*", true, true);

  // A name listed twice becomes one alias row: a second row would only
  // shadow the first in every lookup.
  const str id_text = str::str_int(id);
  std::vector<str> created;
  for (const str& name : lower) {
    bool seen = false;
    for (const str& done : created) seen = seen || done == name;
    if (seen) continue;
    const int32_t alias = domain_alias.create_row(false);
    domain_alias.set(alias, "domain", id_text, false, true);
    domain_alias.set(alias, "name", name, true, true);
    created.push_back(name);
  }
  post_replicate_domains();
  acme_domain_create(created);
  return "ok";
}
