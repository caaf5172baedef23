#include "web/form_lines_standin.h"

namespace {

int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

str form_to_lines(const str& text, bool keep_plus) {
  str out;
  const int32_t n = text.length();
  for (int32_t i = 0; i < n; ++i) {
    const int c = text.at(i);
    if (c == '%' && i + 2 < n && hex_digit(text.at(i + 1)) >= 0 && hex_digit(text.at(i + 2)) >= 0) {
      out.append_char(static_cast<char>(hex_digit(text.at(i + 1)) * 16 + hex_digit(text.at(i + 2))));
      i += 2;
    } else if (c == '+' && !keep_plus) {
      out.append_char(' ');
    } else if (c == '&') {
      out.append_char('\n');
    } else if (c == '=') {
      out.append_char(':');
    } else {
      out.append_char(static_cast<char>(c));
    }
  }
  return out;
}
