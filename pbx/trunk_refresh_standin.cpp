#include "pbx/trunk_refresh_standin.h"

#include "db/schema/tables.h"
#include "foundation/str.h"
#include "pbx/trunk_setup_standin.h"

std::map<int32_t, int> trunk_refreshes;

void refresh_domain_trunks(int32_t domain) {
  ++trunk_refreshes[domain];
  resultset ids = trunks.select("domain", str::str_int(domain));
  for (int32_t id : ids) setup_trunk(id);
}
