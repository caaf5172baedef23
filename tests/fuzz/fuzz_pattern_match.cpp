// Feeds arbitrary subject and pattern pairs to the dial-string matcher:
// the input is split at its first zero byte (subject before, pattern
// after). Nothing may crash or run away, and the matcher must agree with
// itself on a few identities that hold for every input.
#include <cstdint>
#include <cstdlib>

#include "pbx/pattern_match.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  size_t cut = 0;
  while (cut < size && data[cut] != 0) ++cut;
  const str subject(text, static_cast<int32_t>(cut));
  const str pattern = cut < size ? str(text + cut + 1, static_cast<int32_t>(size - cut - 1)) : str();
  const bool plain = pattern_match(subject, pattern);
  // "*" matches every text; a pattern followed by "*" matches whatever the
  // pattern alone matches.
  if (!pattern_match(subject, str("*"))) abort();
  if (plain && pattern.length() > 0 && pattern.length() < max_pattern_length && pattern.at(pattern.length() - 1) != '\\' &&
      !pattern_match(subject, pattern + str("*")))
    abort();
  return 0;
}
