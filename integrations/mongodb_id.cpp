// Object identifiers: time, random bytes, counter.
#include "integrations/mongodb_id.h"

#include <ctime>

#include "foundation/encoding.h"
#include "foundation/str_util.h"

namespace {

bool counter_started = false;
uint32_t counter = 0;  // 24 bits

}  // namespace

str mongodb_object_id() {
  if (!counter_started) {
    counter = bytes_to_uint_be(random_bytes(3)) & 0xffffff;
    counter_started = true;
  } else {
    counter = (counter + 1) & 0xffffff;
  }
  const uint32_t seconds = static_cast<uint32_t>(time(nullptr));
  return uint_to_bytes_be(seconds, 4) + random_bytes(5) + uint_to_bytes_be(counter, 3);
}
