// Lines and header fields of a str on arbitrary bytes: the first bytes pick
// a header name and a separator, the rest is the header block. Every index
// must stay inside the text, every result must be a part of it, and the
// line loops must end.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/str.h"

namespace {
void check(bool ok) {
  if (!ok) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const char* p = reinterpret_cast<const char*>(data);
  int32_t n = static_cast<int32_t>(size);
  int32_t name_len = n > 0 ? (data[0] & 7) : 0;
  char sep = n > 1 ? p[1] : ':';
  int32_t head = 2 + name_len;
  if (head > n) head = n;
  str name(n > 2 ? p + 2 : "", head > 2 ? head - 2 : 0);
  // Place the block a little into its buffer so buffer and text indices differ.
  str whole = str("##") + str(p + head, n - head);
  str block = whole.substr_from(2);

  for (int32_t count = -1; count < 6; count++) {
    for (bool folding : {false, true}) {
      int32_t i = block.skip_lines(count, folding);
      check(i >= block.start && i <= block.end);
      int32_t e = block.line_end(count, folding);
      check(e >= block.start && e <= block.end);
    }
    str line = block.line(count);
    check(line.length() <= block.length());
    check(line.find_char('\r') < 0 && line.find_char('\n') < 0);
  }

  str rest = block;
  int32_t total = 0;
  int guard = 0;
  while (!rest.empty()) {
    int32_t before = rest.length();
    str first = rest.pop_line();
    check(rest.length() < before);
    total += first.length();
    check(++guard <= block.length() + 1);
  }
  check(total <= block.length());

  str line = block.header_line(name, str("x"), sep, white_space);
  check(line.length() <= block.length());
  str value = block.header_value(name, str("x"), sep, white_space);
  check(value.length() <= line.length());
  if (!value.empty()) check(value.buffer == block.buffer);

  str updated = block.set_header_value(name, str("x"), str("v"), sep, blank);
  check(updated.length() <= block.length() + name.length() + 1 + 1 + 1 + 2 + 2);
  check(updated.length() >= 1 + 1 + 1 + 2);
  (void)updated.header_value(name, sep, white_space);
  return 0;
}
