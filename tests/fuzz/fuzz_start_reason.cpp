// Feeds arbitrary content of reboot.txt to the reader of the start reason
// and builds the start notification from what it gives.
#include <cstddef>
#include <cstdint>

#include "app/control_start.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  str reason, location;
  read_start_reason(str(data, static_cast<int32_t>(size)), reason, location);
  start_notification_text(str("10.0.0.1"), reason, location);
  return 0;
}
