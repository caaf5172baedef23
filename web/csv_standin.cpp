// Separated-values quoting of one field.
#include "web/csv_standin.h"

#include "foundation/text_buffer.h"

str csv_quote_field(const str& field, char separator) {
  const int32_t n = field.length();
  const char* p = field.data();
  bool quote = false;
  for (int32_t i = 0; i < n && !quote; ++i)
    quote = p[i] == separator || p[i] == '"' || p[i] == '\r' || p[i] == '\n';
  if (!quote) return field;
  text_buffer out;
  out.push('"');
  for (int32_t i = 0; i < n; ++i) {
    if (p[i] == '"') out.push('"');
    out.push(p[i]);
  }
  out.push('"');
  return out.to_str();
}
