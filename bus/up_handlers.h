// The control side's handler of each up message kind, indexed by kind.
//
// The table is filled by the program (app/up_handlers.cpp), since the
// handlers live above the bus; read by process_soap on the callback thread.
// A null entry means the kind has no control handler.
#pragma once

#include <array>

#include "foundation/str.h"

using up_handler = void (*)(const str& payload);

extern const std::array<up_handler, 256> up_handlers;
