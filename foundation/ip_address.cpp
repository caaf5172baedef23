// IP addresses and endpoints: text to binary and back.
//
// The readers work on the raw bytes of the text instead of building field
// strs: addresses are parsed for every SIP packet, and joining and leaving a
// buffer ring per field would take the pool lock several times per address.
// The field rules are those of str::field and str::field_by_set (leading
// separators skipped, runs of separators count as one).
#include "foundation/ip_address.h"

#include <arpa/inet.h>

#include <cstring>
#include <vector>

#include "foundation/transport_type.h"

namespace {

struct span {
  const char* p;
  int32_t n;
};

// Field idx of the text cut at runs of sep. With line_ends, CR and LF also
// end a field (str::field); without, only sep does (str::field_by_set).
span field_of(const char* p, int32_t n, int idx, char sep, bool line_ends) {
  int32_t i = 0;
  while (i < n && p[i] == sep) i++;
  if (i >= n) return {p, 0};
  for (int k = 0; k < idx; k++) {
    while (i < n && p[i] != sep) i++;
    if (i >= n) return {p, 0};
    while (i < n && p[i] == sep) i++;
    if (i >= n) return {p, 0};
  }
  int32_t e = i;
  while (e < n && p[e] != sep && !(line_ends && (p[e] == '\r' || p[e] == '\n'))) e++;
  return {p + i, e - i};
}

// str::to_int: leading blanks and tabs, "+" then "-", digits, wrap-around.
int32_t span_to_int(span s) {
  int32_t i = 0;
  while (i < s.n && (s.p[i] == ' ' || s.p[i] == '\t')) i++;
  if (i < s.n && s.p[i] == '+') i++;
  bool negative = false;
  if (i < s.n && s.p[i] == '-') {
    negative = true;
    i++;
  }
  uint32_t v = 0;
  while (i < s.n && s.p[i] >= '0' && s.p[i] <= '9') v = v * 10 + static_cast<uint32_t>(s.p[i++] - '0');
  return static_cast<int32_t>(negative ? 0u - v : v);
}

// An address byte of a literal: str::is_number (blanks or tabs around, one
// optional leading "-", at least one digit) whose value lies in 0..255. The
// value is read without wrap-around, so 4294967297 is not taken for 1.
bool span_is_octet(span s) {
  int32_t i = 0;
  while (i < s.n && (s.p[i] == ' ' || s.p[i] == '\t')) i++;
  bool negative = false;
  if (i < s.n && s.p[i] == '-') {
    negative = true;
    i++;
  }
  int digits = 0;
  uint32_t v = 0;
  while (i < s.n && s.p[i] >= '0' && s.p[i] <= '9') {
    if (v <= 255) v = v * 10 + static_cast<uint32_t>(s.p[i] - '0');
    digits++;
    i++;
  }
  if (digits == 0) return false;
  while (i < s.n && (s.p[i] == ' ' || s.p[i] == '\t')) i++;
  if (i != s.n) return false;
  return negative ? v == 0 : v <= 255;
}

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

inline bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Byte k is str::to_int of str::field(k, '.'), in one pass: to_int stops at
// the ".", CR or LF that ends a field, so it can read from the field's start.
str parse_ipv4(const char* p, int32_t n) {
  unsigned char b[4] = {0, 0, 0, 0};
  int32_t i = 0;
  while (i < n && p[i] == '.') i++;
  for (int k = 0; k < 4 && i < n; k++) {
    b[k] = static_cast<unsigned char>(span_to_int({p + i, n - i}) & 0xff);
    while (i < n && p[i] != '.') i++;
    while (i < n && p[i] == '.') i++;
  }
  return str(b, 4);
}

// A dotted quad ending an IPv6 text, as inet_pton reads one: four decimal
// fields of 0..255 without leading zeros, nothing before or after.
bool parse_embedded_ipv4(const char* p, int32_t n, unsigned char* out) {
  int fields = 0;
  int32_t i = 0;
  while (fields < 4) {
    int32_t start = i;
    unsigned v = 0;
    while (i < n && p[i] >= '0' && p[i] <= '9' && i - start < 3) v = v * 10 + static_cast<unsigned>(p[i++] - '0');
    int32_t digits = i - start;
    if (digits == 0 || v > 255 || (digits > 1 && p[start] == '0')) return false;
    out[fields++] = static_cast<unsigned char>(v);
    if (fields < 4) {
      if (i >= n || p[i] != '.') return false;
      i++;
    }
  }
  return i == n;
}

// The text form of RFC 4291 as inet_pton takes it: groups of one to four hex
// digits, at most one "::" standing for one or more zero groups, and a dotted
// quad only as the last four bytes. Any other text gives no address: a text
// with more groups than fit must not turn into an address of another length.
str parse_ipv6(const char* p, int32_t n) {
  unsigned char out[16];
  int32_t len = 0;
  int32_t gap = -1;  // byte position that "::" stands at
  int32_t i = 0;
  if (p[0] == ':') {
    if (n < 2 || p[1] != ':') return str();
    i = 1;
  }
  int32_t group_start = i;
  unsigned value = 0;
  int digits = 0;
  for (; i < n; i++) {
    char c = p[i];
    if (is_hex_digit(c)) {
      if (++digits > 4) return str();
      value = value << 4 | static_cast<unsigned>(hex_value(c));
      continue;
    }
    if (c == ':') {
      group_start = i + 1;
      if (digits == 0) {
        if (gap >= 0) return str();
        gap = len;
        continue;
      }
      if (i + 1 == n || len + 2 > 16) return str();
      out[len++] = static_cast<unsigned char>(value >> 8);
      out[len++] = static_cast<unsigned char>(value & 0xff);
      value = 0;
      digits = 0;
      continue;
    }
    if (c == '.' && len + 4 <= 16 && parse_embedded_ipv4(p + group_start, n - group_start, out + len)) {
      len += 4;
      digits = 0;
      break;
    }
    return str();
  }
  if (digits > 0) {
    if (len + 2 > 16) return str();
    out[len++] = static_cast<unsigned char>(value >> 8);
    out[len++] = static_cast<unsigned char>(value & 0xff);
  }
  if (gap >= 0) {
    if (len == 16) return str();
    int32_t missing = 16 - len;
    std::memmove(out + gap + missing, out + gap, static_cast<size_t>(len - gap));
    std::memset(out + gap, 0, static_cast<size_t>(missing));
    len = 16;
  }
  if (len != 16) return str();
  return str(out, 16);
}

const char hex_digits[] = "0123456789abcdef";

// Writes one group of up to four digits without leading zeros; returns the end.
inline char* put_group(char* o, unsigned v) {
  if (v >= 0x1000) *o++ = hex_digits[v >> 12];
  if (v >= 0x100) *o++ = hex_digits[(v >> 8) & 15];
  if (v >= 0x10) *o++ = hex_digits[(v >> 4) & 15];
  *o++ = hex_digits[v & 15];
  return o;
}

// The groups of bytes [from, to) joined by ":"; a last odd byte pairs with 0.
char* put_groups(char* o, const unsigned char* b, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; i += 2) {
    if (i > from) *o++ = ':';
    unsigned hi = b[i];
    unsigned lo = i + 1 < to ? b[i + 1] : 0;
    o = put_group(o, hi << 8 | lo);
  }
  return o;
}

inline char* put_decimal(char* o, unsigned v) {
  char tmp[10];
  int k = 0;
  do {
    tmp[k++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  while (k) *o++ = tmp[--k];
  return o;
}

// Text of a 16-byte address without brackets into o; returns the end.
char* put_ipv6(char* o, const unsigned char* b) {
  int best_at = -1, best_len = 0;
  for (int g = 0; g < 8;) {
    if (b[2 * g] == 0 && b[2 * g + 1] == 0) {
      int start = g;
      while (g < 8 && b[2 * g] == 0 && b[2 * g + 1] == 0) g++;
      if (g - start > best_len) {
        best_len = g - start;
        best_at = start;
      }
    } else {
      g++;
    }
  }
  if (best_at < 0) return put_groups(o, b, 0, 16);
  o = put_groups(o, b, 0, best_at * 2);
  *o++ = ':';
  *o++ = ':';
  return put_groups(o, b, (best_at + best_len) * 2, 16);
}

// Address text (no brackets) into o, 0.0.0.0 for a length other than 4 or 16.
char* put_address(char* o, const str& address) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(address.data());
  if (address.length() == 16) return put_ipv6(o, b);
  if (address.length() != 4) {
    std::memcpy(o, "0.0.0.0", 7);
    return o + 7;
  }
  for (int i = 0; i < 4; i++) {
    if (i) *o++ = '.';
    o = put_decimal(o, b[i]);
  }
  return o;
}

}  // namespace

void ip_endpoint::clear() {
  address.clear();
  port = 0;
}

bool ip_endpoint::operator!=(const ip_endpoint& other) const {
  return port != other.port || address != other.address;
}

str ip_endpoint::to_string() const {
  char buf[64];
  char* o = buf;
  bool v6 = address.length() == 16;
  if (v6) *o++ = '[';
  o = put_address(o, address);
  if (v6) *o++ = ']';
  *o++ = ':';
  if (port < 0) {
    *o++ = '-';
    o = put_decimal(o, 0u - static_cast<uint32_t>(port));
  } else {
    o = put_decimal(o, static_cast<uint32_t>(port));
  }
  return str(buf, static_cast<int32_t>(o - buf));
}

sockaddr_in ip_endpoint::to_sockaddr_in() const {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  // Callers pass 4-byte addresses; a shorter one must not be read past its end.
  int32_t n = address.length() < 4 ? address.length() : 4;
  if (n > 0) std::memcpy(&sa.sin_addr, address.data(), static_cast<size_t>(n));
  return sa;
}

sockaddr_in6 ip_endpoint::to_sockaddr_in6() const {
  sockaddr_in6 sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin6_family = AF_INET6;
  sa.sin6_port = htons(static_cast<uint16_t>(port));
  if (address.length() == 16) std::memcpy(&sa.sin6_addr, address.data(), 16);
  return sa;
}

str transport_endpoint_to_string(const transport_type& transport, const ip_endpoint& endpoint) {
  str name = transport_type::name(transport);
  char buf[64];
  char* o = buf;
  *o++ = ':';
  bool v6 = endpoint.address.length() == 16;
  if (v6) *o++ = '[';
  o = put_address(o, endpoint.address);
  if (v6) *o++ = ']';
  *o++ = ':';
  if (endpoint.port < 0) {
    *o++ = '-';
    o = put_decimal(o, 0u - static_cast<uint32_t>(endpoint.port));
  } else {
    o = put_decimal(o, static_cast<uint32_t>(endpoint.port));
  }
  name.append_bytes(buf, static_cast<int32_t>(o - buf));
  return name;
}

str parse_ip_adr(const str& text) {
  const char* p = text.data();
  int32_t n = text.length();
  if (n > 2 && p[0] == '[' && p[n - 1] == ']') {
    p++;
    n -= 2;
  }
  for (int32_t i = 0; i < n; i++) {
    if (p[i] == ':') return parse_ipv6(p, n);
    if (p[i] == '.') break;
  }
  return parse_ipv4(p, n);
}

str ip_adr_to_string(const str& address, bool brackets) {
  char buf[48];
  char* o = buf;
  bool v6 = address.length() == 16;
  if (v6 && brackets) *o++ = '[';
  o = put_address(o, address);
  if (v6 && brackets) *o++ = ']';
  return str(buf, static_cast<int32_t>(o - buf));
}

str ipv6_groups_text(const str& bytes) {
  int32_t n = bytes.length();
  if (n == 0) return str();
  char fixed[48];
  std::vector<char> big;
  char* start = fixed;
  if (n > 16) {
    big.resize(static_cast<size_t>(n + 1) / 2 * 5);
    start = big.data();
  }
  char* o = put_groups(start, reinterpret_cast<const unsigned char*>(bytes.data()), 0, n);
  return str(start, static_cast<int32_t>(o - start));
}

bool is_dotted_quad(const str& text) {
  const char* p = text.data();
  int32_t n = text.length();
  for (int i = 0; i < 4; i++)
    if (!span_is_octet(field_of(p, n, i, '.', true))) return false;
  return field_of(p, n, 4, '.', true).n == 0;
}

bool is_host_name(const str& text) {
  const char* p = text.data();
  int32_t n = text.length();
  if (n > 2 && p[0] == '[' && p[n - 1] == ']') return false;
  int colons = 0;
  bool hex_only = true;
  for (int32_t i = 0; i < n && hex_only; i++) {
    if (p[i] == ':')
      colons++;
    else if (!is_hex_digit(p[i]))
      hex_only = false;
  }
  if (hex_only && colons >= 2) return false;
  for (int i = 0; i < 4; i++)
    if (!span_is_octet(field_of(p, n, i, '.', false))) return true;
  return field_of(p, n, 4, '.', false).n != 0;
}

bool is_private_ip(const str& address) {
  unsigned a = address.at(0), b = address.at(1), c = address.at(2), d = address.at(3);
  if (a == 10) return true;
  if (a == 192 && b == 168) return true;
  if (a == 172 && b >= 16 && b <= 31) return true;
  if (a == 169 && b == 254) return true;
  if (a == 0 && b == 0 && c == 0 && d == 0) return true;
  return a == 255 && b == 255 && c == 255 && d == 255;
}

bool is_any_address(const str& address) {
  int n = address.length();
  if (n != 4 && n != 16) return false;
  const char* p = address.data();
  for (int i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

bool is_ipv4_broadcast(const str& a) {
  return a.length() == 4 && a.at(0) == 255 && a.at(1) == 255 && a.at(2) == 255 && a.at(3) == 255;
}

bool has_line(const str& text, const str& line) {
  str rest = text;
  while (!rest.empty())
    if (rest.pop_line() == line) return true;
  return false;
}
