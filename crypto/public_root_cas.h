// The public root CAs trusted out of the box, as PEM texts in a fixed order.
// The build takes them from the build machine's trust store into a generated
// source of this library (an empty list when it has none). Constant data;
// any thread may read it.
#pragma once

#include <cstdint>

extern const char* const public_root_cas[];
extern const int32_t public_root_cas_count;
