// Bodies of the INFO requests a leg sends.
#include "server/call_port/info_notify.h"

char dtmf_info_character(int32_t event) {
  if (event >= '0' && event <= '9') event -= '0';
  if (event >= 0 && event <= 9) return static_cast<char>('0' + event);
  if (event == 10) return '*';
  if (event == 11) return '#';
  if (event >= 12 && event <= 15) return static_cast<char>('A' + event - 12);
  return 'F';
}

str dtmf_info_body(int32_t event) {
  str body("Signal= ");
  body.append_char(dtmf_info_character(event));
  body.append_cstring("\r\nDuration= 160");
  return body;
}
