// The formatter with a format text from outside (scripts hand theirs to
// str::format_vector): any format must give back exactly its slots.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12) return 0;
  str fmt(data, static_cast<int32_t>(size));
  unsigned before = format_slots_in_use();
  std::vector<int> args = {fmt_int(-42),        fmt_str("a\"<b>&\xe9 /"), fmt_bool(true),
                           format_arg(7u),      fmt_int64(-1),             fmt_cstring("c"),
                           fmt_list({str("1")}), fmt_signed_char(-3)};
  str out = str::format_vector(fmt, args);
  if (format_slots_in_use() != before) abort();
  std::string cstring(reinterpret_cast<const char*>(data), size);
  str::format(cstring.c_str(), fmt_int(1), fmt_str("x"), fmt_uint64(UINT64_MAX));
  if (format_slots_in_use() != before) abort();
  (void)out;
  return 0;
}
