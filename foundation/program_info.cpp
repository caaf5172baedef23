#include "foundation/program_info.h"

const char tellmar_version[] = "0.1.0";
#if defined(__x86_64__)
const char tellmar_platform[] = "linux-x86_64";
#elif defined(__aarch64__)
const char tellmar_platform[] = "linux-arm64";
#else
const char tellmar_platform[] = "linux";
#endif

bool daemon_mode = true;

str build_date() {
  // __DATE__ pads a one-digit day with a blank: "Jan  5 2025".
  const char* date = __DATE__;
  str out(date, 4);
  const char* day = date + 4;
  if (*day == ' ') ++day;
  out.append_cstring(day);
  return out;
}

str build_time() { return str(__TIME__); }
