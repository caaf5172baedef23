#include "scripting/lookup_scripts_standin.h"

void (*js_lookup_observer)(int32_t domain, const str& provider, const str& from_number,
                           const str& to_number) = nullptr;

bool js_lookup(int32_t domain, const str&, const str& provider, const str&, const str&, const str& from_number,
               const str&, const str& to_number) {
  if (js_lookup_observer) js_lookup_observer(domain, provider, from_number, to_number);
  return false;
}

bool trunk_number_script(int32_t, const str&, const str&, const str&, const str&, const str&, const str&, str&,
                         str&) {
  return false;
}
