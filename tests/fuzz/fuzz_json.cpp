// Feeds arbitrary bytes to the JSON reader and checks that what it writes
// settles: reading the written text and writing it again changes nothing
// after the first rewrite (the first may turn stray Latin-1 bytes into
// characters).
#include <cstdint>
#include <cstdlib>

#include "foundation/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  str text(data, static_cast<int32_t>(size));
  json_value v(text);
  str once = v.to_string();
  str twice = json_value(once).to_string();
  str thrice = json_value(twice).to_string();
  if (twice != thrice) abort();
  v.get_string("a");
  if (v.get_array("a").type() != json_array && !v.get_array("a").items().empty()) abort();
  v.get_object("a").get_int64("b");
  json_value copy(v);
  if (copy.to_string() != once) abort();
  json_unquote(text);
  return 0;
}
