#include "pbx/cdr_date_standin.h"

#include <ctime>

str cdr_date_stamp(int32_t account, const str& start) {
  (void)account;
  const time_t seconds = static_cast<time_t>(start.to_int64());
  struct tm utc {};
  if (gmtime_r(&seconds, &utc) == nullptr) return str();
  return str::format("%04d%02d%02d", fmt_int(utc.tm_year + 1900), fmt_int(utc.tm_mon + 1),
                     fmt_int(utc.tm_mday));
}
