// Domain names for caller identities, read from the domains table.
#include "pbx/caller_identity_standin.h"

#include "db/schema/tables.h"

str domain_name(int32_t domain_id) {
  return domain_id > 0 ? domains.get(domain_id, col_domains_name) : str();
}
