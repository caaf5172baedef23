#include "system/local_time_standin.h"

#include "system/time_zone_standin.h"

str local_time_text(uint32_t seconds, const str& zone) {
  const local_time t = get_localtime3(seconds, zone);
  return str::format("%d %s %s %s:%s:%s %d", fmt_int(t.year), fmt_str(str::str_int(t.month, 2)),
                     fmt_str(str::str_int(t.day, 2)), fmt_str(str::str_int(t.hour, 2)),
                     fmt_str(str::str_int(t.minute, 2)), fmt_str(str::str_int(t.second, 2)),
                     fmt_int(t.wday));
}
