// Trunk header templates come from trunk settings that domain administrators
// write: any template must expand without fault, and a template without a
// brace comes back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pbx/trunks/header_templates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12) return 0;
  static header_variables* variables = [] {
    auto* v = new header_variables;
    (*v)[str("clip")] = str("true");
    (*v)[str("from")] = str("\"A \\\"B\\\"\" <sip:41@a.example>");
    (*v)[str("from-display")] = str("A \"B\" \\");
    (*v)[str("open")] = str("{");
    (*v)[str("close")] = str("}");
    (*v)[str("")] = str("empty name");
    return v;
  }();
  const str text(data, static_cast<int32_t>(size));
  const str out = expand_header_template(*variables, text);
  if (memchr(data, '{', size) == nullptr && out != text) abort();
  (void)escape_quoted(text);
  return 0;
}
