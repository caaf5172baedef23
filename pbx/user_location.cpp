#include "pbx/user_location.h"

#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"

namespace {

bool location_of_domain(int32_t location, int32_t domain) {
  return location > 0 && locations.row_exists(location) &&
         locations.get(location, col_locations_domain).to_int() == domain;
}

}  // namespace

int32_t get_user_location(int32_t domain, int32_t account) {
  if (is_extension(account)) {
    const int32_t own = users.get(account, col_users_location).to_int();
    if (location_of_domain(own, domain)) return own;
  }
  const int32_t fallback = domains.get(domain, col_domains_default_location).to_int();
  return location_of_domain(fallback, domain) ? fallback : 0;
}
