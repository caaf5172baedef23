// URI reader and writer on arbitrary text: no crash, no CR or LF ever
// written, a rebuilt text with a plain host writes back the same once read
// again, and what is written reads back as the same fields.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/uri.h"

static bool has_line_break(const str& s) {
  return memchr(s.data(), '\r', s.length()) || memchr(s.data(), '\n', s.length());
}

static bool has_placeholder(const str& s) {
  return memmem(s.data(), s.length(), "{x-pre-", 7) != nullptr;
}

// Hosts are written as they stand, so only a plain name or address reads
// back as the same host.
static bool plain_host(const str& host) {
  static const char_class v6("0123456789abcdefABCDEF:.");
  int32_t n = host.length();
  bool bracketed = n >= 2 && host.at(0) == '[' && host.at(n - 1) == ']';
  for (int32_t i = bracketed ? 1 : 0; i < (bracketed ? n - 1 : n); ++i)
    if (!(bracketed ? v6 : hostname_chars).contains(static_cast<char>(host.at(i)))) return false;
  return true;
}

static bool same_list(const uri_param_list& a, const uri_param_list& b) {
  if (a.count() != b.count()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    if (i->name != j->name || i->value != j->value) return false;
  return true;
}

// Parse, write, parse again: every field written must come back. Left out of
// the text on purpose: line breaks in the host, a password without a user,
// and everything after an empty host; placeholders are copied raw.
static void check_round_trip(const str& text) {
  uri first(text);
  first.set_port(first.get_port());
  str written = first.to_string();
  if (has_placeholder(written)) return;
  uri again(written);
  again.parse_if_needed();
  str host = strip_line_breaks(first.host);
  if (first.scheme != again.scheme || first.user != again.user || host != again.host) abort();
  if (!first.user.empty() && first.password != again.password) abort();
  if (host.empty()) return;
  if (first.port != again.port) abort();
  if (!same_list(first.parameters, again.parameters) || !same_list(first.headers, again.headers))
    abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  str text(data, static_cast<int32_t>(size));
  uri u(text);
  uri copy = u;
  if (has_line_break(copy.to_string())) abort();
  (void)u.get_scheme();
  (void)u.user_or_number();
  (void)u.get_password();
  (void)u.host_port();
  (void)u.has_parameter(str("transport"));
  (void)u.get_parameter(str("lr"));
  (void)u.get_header(str("subject"));
  (void)(u == copy);
  (void)(copy == u);

  // Rebuild from the parsed fields, read back, rebuild again.
  u.set_port(u.get_port());
  str first = u.to_string();
  if (has_line_break(first)) abort();
  uri again(first);
  again.set_port(again.get_port());
  str second = again.to_string();
  if (!has_placeholder(first) && plain_host(u.host) && second != first) abort();

  check_round_trip(text);

  // Arbitrary values through every setter.
  uri w(text);
  w.set_user(text);
  w.set_host(text);
  w.set_parameter(text, text);
  w.set_header(text, text);
  if (has_line_break(w.to_string())) abort();
  str escaped = uri_escape(text, param_chars);
  if (has_line_break(escaped)) abort();
  str decoded = text;
  uri_unescape(decoded);
  if (decoded.length() > text.length()) abort();
  return 0;
}
