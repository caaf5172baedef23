// Feeds arbitrary numbers, plan names and country and area codes to the
// national number formats: the input is split at zero bytes into number,
// plan, country code and area code. Nothing may crash, a number without a
// leading "+" comes back unchanged, and no plan does more than cut a prefix
// and put an access prefix of at most four digits in front.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pbx/number_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12) return 0;
  str fields[4];
  size_t at = 0;
  for (int f = 0; f < 4 && at <= size; ++f) {
    size_t end = at;
    while (end < size && data[end] != 0) ++end;
    fields[f] = str(data + at, static_cast<int32_t>(end - at));
    at = end + 1;
  }
  const str& number = fields[0];
  const str out = format_number_for_plan(number, fields[1], fields[2], fields[3]);
  if (number.at(0) != '+' && out != number) abort();
  if (out.length() > number.length() + 4) abort();
  const int32_t cut = 1 + std::max<int32_t>(3, fields[2].length() + fields[3].length());
  if (number.length() > cut) {
    const int32_t tail = number.length() - cut;
    if (out.length() < tail || memcmp(out.data() + out.length() - tail, number.data() + cut, tail) != 0) abort();
  }
  return 0;
}
