#include "pbx/timed_flag_standin.h"

#include <cstdint>

#include "foundation/clock.h"
#include "foundation/time_text.h"

bool timed_flag_active(const str& value) {
  if (value.equals_cstring("true")) return true;
  if (value.empty()) return false;
  str expiry = value.field(0, ' ');
  if (value.field(1, ' ').empty()) return false;
  uint64_t until = parse_time_ms(expiry);
  return until != 0 && until > now_ms();
}

str timed_flag_value(const str& value) {
  if (!value.is_number()) return value;
  uint64_t expiry = now_ms();
  ms_add_seconds(expiry, value.to_int());
  return str::format("%s %s", fmt_str(format_time_ms(expiry)), fmt_str(value));
}
