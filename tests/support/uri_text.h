// Texts of parsed URI parts for comparing with expected values in tests of
// the URI and name-address parsers. Header-only, for tests alone; any thread.
#pragma once

#include <string>

#include "foundation/uri.h"

// "name=value|name=value" in list order; a parameter without a value keeps
// its "=".
inline std::string list_text(const uri_param_list& list) {
  std::string out;
  for (const uri_param& p : list) {
    if (!out.empty()) out += "|";
    out += std::string(p.name.data(), static_cast<size_t>(p.name.length())) + "=" +
           std::string(p.value.data(), static_cast<size_t>(p.value.length()));
  }
  return out;
}

// Whether a written part still holds a CR or LF (it must never).
inline bool has_line_break(const str& v) {
  return v.find_char('\r') >= 0 || v.find_char('\n') >= 0;
}
