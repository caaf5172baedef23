// Events to the web-client WebSocket connections of one account.
//
// Stand-in until the WebSocket client exists: there are no connections, so
// nothing is sent; tests observe the events through on_websocket_send_to_user,
// null in the program. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

void websocket_send_to_user(int32_t account, const str& json);

extern void (*on_websocket_send_to_user)(int32_t account, const str& json);
