#include "pbx/user_location_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"

int32_t get_user_location(int32_t domain, int32_t account) {
  const int32_t own = users.get(account, col_users_location).to_int();
  if (own > 0 && locations.row_exists(own)) return own;
  const int32_t fallback = domains.get(domain, col_domains_default_location).to_int();
  return fallback > 0 && locations.row_exists(fallback) ? fallback : 0;
}
