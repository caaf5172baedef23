#include "foundation/http_date_standin.h"

#include <ctime>

str http_date(int64_t seconds) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t t = static_cast<time_t>(seconds);
  struct tm parts{};
  gmtime_r(&t, &parts);
  return str::format("%s, %d %s %d %02d:%02d:%02d GMT", fmt_str(str(days[parts.tm_wday])), fmt_int(parts.tm_mday),
                     fmt_str(str(months[parts.tm_mon])), fmt_int(parts.tm_year + 1900), fmt_int(parts.tm_hour),
                     fmt_int(parts.tm_min), fmt_int(parts.tm_sec));
}
