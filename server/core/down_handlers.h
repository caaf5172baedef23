// The server side's handler of each down message kind, indexed by kind.
//
// Filled once before main runs; read by the server dispatcher on the SIP
// timer thread. A null entry means the kind has no server handler.
#pragma once

#include <array>

#include "foundation/str.h"

using down_handler = void (*)(const str& payload);

extern const std::array<down_handler, 256> down_handlers;
