#include "system/domain_time_standin.h"

#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "system/time_zone_standin.h"

str domain_timezone(int32_t domain) {
  const str zone = domains.get(domain, col_domains_tz);
  if (!zone.empty()) return zone;
  return ctrl_read_registry(reg_timezone);
}

str local_date_yyyymmdd(uint32_t seconds, const str& zone) {
  const local_time t = get_localtime3(seconds, zone);
  return str::format("%s%s%s", fmt_str(str::str_int(t.year, 4)), fmt_str(str::str_int(t.month, 2)),
                     fmt_str(str::str_int(t.day, 2)));
}
