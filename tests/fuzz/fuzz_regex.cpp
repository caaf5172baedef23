// Regular-expression engine on arbitrary patterns and subjects (the input's
// first line is the pattern or expression, the rest the subject): every call
// returns, a found match is a part of the subject, and a result without a
// match is empty.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/regex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  const char* p = reinterpret_cast<const char*>(data);
  const char* nl = static_cast<const char*>(memchr(p, '\n', size));
  size_t pattern_length = nl ? static_cast<size_t>(nl - p) : size;
  str pattern(p, static_cast<int32_t>(pattern_length));
  str text = nl ? str(nl + 1, static_cast<int32_t>(size - pattern_length - 1)) : str();

  for (bool ignore_case : {true, false}) {
    str found = regex_find(text, pattern, ignore_case);
    if (!found.empty() && !memmem(text.data(), text.length(), found.data(), found.length()))
      abort();
  }
  regex_variables vars;
  vars.set('r', str("example.com"));
  str replaced = regex_substitute(text, pattern, vars);
  (void)regex_replace(pattern, text);
  (void)replaced;
  return 0;
}
