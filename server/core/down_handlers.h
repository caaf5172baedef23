// The server side's table of down kinds: one row per kind with the handler
// that the dispatcher calls with the kind's payload (its inner fields).
//
// Read by kadmel_dispatch on the SIP timer thread with srv_run_mutex held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/str.h"

struct down_handler_row {
  int32_t kind;
  void (*handler)(const str& payload);
};

extern const down_handler_row down_handler_rows[];
extern const size_t down_handler_row_count;
