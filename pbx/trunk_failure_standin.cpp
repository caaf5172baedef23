#include "pbx/trunk_failure_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"

bool notify_trunk_failure(int32_t trunk, int32_t code, const str&, const str&) {
  const str failover = trunks.get(trunk, col_trunks_failover);
  if (failover.equals_cstring("always")) return true;
  if (failover.equals_cstring("only_5xx")) return code >= 500 || code == 408;
  if (failover.equals_cstring("except_busy")) return code != 486;
  return false;
}
