#include "server/sip/enum_domain.h"

str enum_domain(const str& number, const str& suffix) {
  str digits;
  for (int32_t i = 0; i < number.length(); ++i) {
    const unsigned char c = number.at(i);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return str();
    if (c >= '0' && c <= '9') digits.append_char(static_cast<char>(c));
  }
  str name;
  for (int32_t i = digits.length() - 1; i >= 0; --i) {
    name.append_char(static_cast<char>(digits.at(i)));
    name.append_char('.');
  }
  return name + suffix;
}
