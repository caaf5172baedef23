// Keeping a registered phone's TCP or TLS connection open for as long as its
// registration lasts.
//
// Stand-in until the HTTP server exists: raises the idle time-out through
// the connection table's own timer. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "web/http_connection_standin.h"

// Unless it is a WebSocket connection: the idle time-out becomes the
// seconds when that is longer (never shorter), and the close timer restarts.
void connection_raise_timeout(http_request& connection, int32_t seconds);
