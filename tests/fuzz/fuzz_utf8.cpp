// UTF-8 decoders, case mapping and the text escapes over arbitrary bytes.
#include <cstdint>
#include <cstdlib>

#include "foundation/encoding.h"
#include "foundation/escape.h"
#include "foundation/url_encode.h"
#include "foundation/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  str text(data, static_cast<int32_t>(size));
  bool valid = is_valid_utf8(text);
  str upper = utf8_to_upper(text);
  str lower = utf8_to_lower(text);
  if (upper.length() > text.length() * 3 / 2 + 5 || lower.length() > text.length() * 3 / 2 + 5) abort();
  if (valid && (!is_valid_utf8(lower) || !is_valid_utf8(upper))) abort();
  if (utf8_to_ucs2le(text).length() > text.length() * 2) abort();
  ucs2be_to_utf8(text);
  utf8_to_html_entities(text);
  // Escaped JSON is always valid UTF-8 without raw control bytes.
  str json = json_escape(text);
  if (!is_valid_utf8(json)) abort();
  for (int32_t i = 0; i < json.length(); ++i)
    if (json.at(i) < 32) abort();
  str latin1 = json_escape_latin1(text);
  for (int32_t i = 0; i < latin1.length(); ++i)
    if (latin1.at(i) < 32 || latin1.at(i) > 126) abort();
  xml_escape(text);
  if (url_encode(text).length() > text.length() * 3) abort();
  if (base64_decode(text).length() > text.length()) abort();
  base64url_decode(text);
  hex_decode(text);
  return 0;
}
