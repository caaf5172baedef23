// Feeds arbitrary text to what an administrator writes for dial plans: the
// area-code document, then a rule's pattern and replacement matched against
// and applied to a dialled number. Input: "<areas xml>\n<pattern>\n
// <replacement>\n<number>"; missing lines are empty. Whatever the bytes,
// nothing may crash or hang, and a matched part is never longer than the
// number.
#include <cstdint>
#include <cstdlib>

#include "pbx/area_codes.h"
#include "pbx/dial_plan_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  str rest(data, static_cast<int32_t>(size));
  str lines[4];
  for (str& line : lines) {
    const int32_t cut = rest.find_char('\n');
    line = cut < 0 ? rest : rest.left(cut);
    rest = cut < 0 ? str() : rest.substr_from(cut + 1);
  }
  areacodes.clear();
  areadescr.clear();
  load_area_codes(lines[0]);
  bool simple = false;
  str matched;
  dial_plan_match(0, lines[1], lines[3], simple, matched);
  if (matched.length() > lines[3].length()) abort();
  regex_variables variables;
  variables.set('r', str("gw.example"));
  dial_plan_number(matched, lines[2], variables);
  dial_plan_request_uri(lines[2], matched, str("gw.example"), variables);
  dial_plan_uri_template(lines[2]);
  return 0;
}
