// Name-addr reader and writer on arbitrary text: no crash, and neither the
// stored text nor a rebuilt one ever carries CR or LF into a header.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/name_addr.h"

static bool has_line_break(const str& s) {
  return memchr(s.data(), '\r', s.length()) || memchr(s.data(), '\n', s.length());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  str text(data, static_cast<int32_t>(size));
  name_addr n(text);
  if (has_line_break(n.to_string())) abort();
  (void)n.get_display_name();
  (void)n.tag();
  (void)n.get_parameter(str("expires"));
  (void)n.get_uri().get_host();
  if (has_line_break(n.compose())) abort();

  name_addr copy = n;
  copy.set_tag(str("t1"));
  str written = copy.to_string();
  if (has_line_break(written)) abort();
  name_addr again(written);
  (void)again.get_uri().user_or_number();

  // A display name that holds no line break survives writing and reading.
  name_addr named(text);
  str display = text.trim_set(white_space);
  bool clean = !has_line_break(display);
  named.set_display_name(display);
  named.set_parameter(text, text);
  str out = named.to_string();
  if (has_line_break(out)) abort();
  if (clean && !display.empty()) {
    name_addr back(out);
    if (back.get_display_name() != display) abort();
  }
  return 0;
}
