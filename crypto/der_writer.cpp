#include "crypto/der_writer.h"

#include <time.h>

#include "crypto/der.h"

str der_tlv(uint32_t tag, const str& content) {
  const int32_t n = content.length();
  if (n > 0xFFFF) return str();
  str out;
  out.reserve(n + 4);
  out.append_char(static_cast<char>(tag));
  if (n >= 256) {
    out.append_char('\x82');
    out.append_char(static_cast<char>(n >> 8));
  } else if (n >= 128) {
    out.append_char('\x81');
  }
  out.append_char(static_cast<char>(n));
  out += content;
  return out;
}

str der_unsigned_integer(const str& magnitude) {
  const str trimmed = magnitude.trim_left_char('\0');
  if (trimmed.empty() || (trimmed.at(0) & 0x80)) return der_tlv(der_integer, byte_00 + trimmed);
  return der_tlv(der_integer, trimmed);
}

str der_bits(const str& bytes) { return der_tlv(der_bit_string, byte_00 + bytes); }

str der_time(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm parts;
  gmtime_r(&t, &parts);
  const int year = parts.tm_year + 1900;
  if (year >= 1950 && year < 2050)
    return der_tlv(der_utc_time, str::format("%02d%02d%02d%02d%02d%02dZ", fmt_int(year % 100),
                                             fmt_int(parts.tm_mon + 1), fmt_int(parts.tm_mday),
                                             fmt_int(parts.tm_hour), fmt_int(parts.tm_min),
                                             fmt_int(parts.tm_sec)));
  return der_tlv(der_generalized_time,
                 str::format("%04d%02d%02d%02d%02d%02dZ", fmt_int(year), fmt_int(parts.tm_mon + 1),
                             fmt_int(parts.tm_mday), fmt_int(parts.tm_hour), fmt_int(parts.tm_min),
                             fmt_int(parts.tm_sec)));
}
