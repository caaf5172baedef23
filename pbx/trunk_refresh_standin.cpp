#include "pbx/trunk_refresh_standin.h"

#include "db/schema/tables.h"
#include "foundation/str.h"
#include "pbx/trunk_setup_standin.h"

void (*trunk_refresh_observer)(int32_t domain) = nullptr;

void refresh_domain_trunks(int32_t domain) {
  if (trunk_refresh_observer) trunk_refresh_observer(domain);
  resultset ids = trunks.select("domain", str::str_int(domain));
  for (int32_t id : ids) setup_trunk(id);
}
