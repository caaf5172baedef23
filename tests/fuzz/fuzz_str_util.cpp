// Feeds arbitrary bytes to the string utilities that read outside text:
// network lists, host:port texts, lists and delimiters, numbers, layout and
// the time texts. The first byte picks widths and separators.
#include <cstddef>
#include <cstdint>

#include "foundation/ip_address.h"
#include "foundation/str_util.h"
#include "foundation/time_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  unsigned char first = size ? data[0] : 0;
  str text(data, static_cast<int32_t>(size));
  str rest = text.substr_from(1);

  address_in_networks(parse_ip_adr(rest.field(0, ' ')), rest);
  address_in_networks(str(data, size >= 17 ? 16 : 0), rest);
  hostport_host(text);
  hostport_port(text);
  split_to_vector(text, static_cast<char>(first));
  split_to_set(rest, ' ');
  split_to_vector_str(rest, text.left(first % 4));
  list_contains_word(rest, text.left(2), ',');
  word_in_list(text.left(3), rest);
  hex_to_uint(text);
  ms_text_to_seconds(text);
  increment_decimal_text(text);
  wrap_lines(rest, static_cast<int>(first % 90) - 8);
  fold_lines(rest, static_cast<int>(first % 70) - 4);
  html_element_content(rest, text.left(first % 5));
  parse_time_ms(text);
  time_from_hex(text);
  return 0;
}
