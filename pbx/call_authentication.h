// The authentication decision of new calls, and the test whether a call came
// over one of the system's WebSocket connections.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// "tcp:N" or "tls:N" naming an open connection in WebSocket mode.
bool is_websocket_connection(const str& connection);
