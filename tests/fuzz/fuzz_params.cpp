// Quoted strings and name=value parameter lists of SIP and HTTP headers. The
// first byte picks the separator, the element index and the name length.
#include <cstdint>
#include <cstdlib>

#include "foundation/quoted.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 16) return 0;
  char separator = data[0] & 1 ? ';' : ',';
  uint32_t index = (data[0] >> 1) & 7;
  int32_t name_length = data[0] >> 4;
  str list(data + 1, static_cast<int32_t>(size - 1));
  str name = list.left(name_length);
  if (get_list_parameter(list, name, separator).length() > list.length()) abort();
  if (get_list_element(list, index, separator).length() > list.length()) abort();
  if (unquote(list).length() > list.length()) abort();
  str quoted = quote_string(list);
  if (quoted.length() < list.length() + 2) abort();
  str plain = quote_plain(list);
  is_token(list);
  // The quoted form is one element: its separators and "=" are inside quotes.
  if (get_list_element(quoted, 1, separator).length() != 0) abort();
  quote_state state = quote_state::outside;
  for (int32_t i = 0; i < quoted.length(); ++i) quote_state_step(state, static_cast<char>(quoted.at(i)));
  if (state != quote_state::outside) abort();
  (void)plain;
  return 0;
}
