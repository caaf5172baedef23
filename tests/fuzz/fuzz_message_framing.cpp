// Message framing of stream buffers (SIP and HTTP over TCP): any bytes give
// either nothing or a prefix of the buffer after its leading blanks.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  str buffer(data, static_cast<int32_t>(size));
  int32_t skip = leading_blank_length(buffer);
  bool error = false;
  str message = complete_message(buffer, error);
  if (error && !message.empty()) abort();
  if (message.length() > buffer.length() - skip) abort();
  if (memcmp(message.data(), buffer.data() + skip, static_cast<size_t>(message.length())) != 0) abort();
  str expect;
  str again = complete_message_expect(buffer, expect, error);
  if (!(again == message)) abort();
  int32_t end = header_block_end(buffer);
  if (end < 0 || end > buffer.length()) abort();
  if (message_headers(buffer).length() + message_body(buffer).length() > buffer.length()) abort();
  if (split_str(buffer, '\n').empty()) abort();
  return 0;
}
