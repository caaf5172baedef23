#include "web/phone_number_standin.h"

str clean_phone_number(int32_t, const str& text) {
  str kept;
  kept.reserve(text.length());
  for (int32_t i = 0; i < text.length(); ++i) {
    const unsigned char c = text.at(i);
    if (c >= '0' && c <= '9') {
      kept.append_char(static_cast<char>(c));
    } else if (c == '-' || c == '(' || c == ')' || c == ' ' || c == '/' || c == '.') {
      continue;
    } else if (c == '+' && i == 0) {
      kept.append_char('+');
    } else {
      return text.to_lower();
    }
  }
  return kept;
}
