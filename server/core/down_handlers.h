// The server side's table of down kinds and their handlers, one row per
// kind; the dispatcher compares each message field's tag with the rows.
// Filled at compile time; read on the SIP timer thread.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct down_handler_row {
  int32_t kind;
  void (*handler)(const str& payload);
};

extern const down_handler_row down_handlers[];
extern const int32_t down_handler_count;
