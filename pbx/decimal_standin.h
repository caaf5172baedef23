// Money values of the billing: an integer and its count of decimals.
//
// Stand-in until billing exists: a plain value with its text. Any thread.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct decimal {
  int64_t value = 0;
  int32_t decimals = 0;
  // "12.50" for (1250, 2); the plain integer without decimals.
  str format() const {
    if (decimals <= 0) return str::str_int64(value);
    int64_t scale = 1;
    for (int32_t i = 0; i < decimals; ++i) scale *= 10;
    const int64_t whole = value / scale, part = (value < 0 ? -value : value) % scale;
    return str::str_int64(whole) + str(".") + str::str_int64(part, decimals);
  }
};
