// Feeds arbitrary text to the parser of the key-log destination: an accepted
// text always gives a usable endpoint.
#include <cstddef>
#include <cstdint>

#include "app/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  ip_endpoint destination;
  if (parse_key_log_destination(str(data, static_cast<int32_t>(size)), destination)) {
    int32_t n = destination.address.length();
    if ((n != 4 && n != 16) || destination.port < 1 || destination.port > 65535)
      __builtin_trap();
  }
  return 0;
}
