// Feeds arbitrary text to the reader of the setting thread_level. The
// process stays single threaded, so the levels it sets change nothing else.
#include <cstddef>
#include <cstdint>

#include "app/thread_levels.h"
#include "foundation/mutex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  apply_thread_levels(str(data, static_cast<int32_t>(size)));
  apply_thread_levels(str());
  return 0;
}
