// Sending a text frame to a browser phone on its WebSocket connection.
//
// Stand-in until the WebSocket server exists: the frame goes to an observer
// that tests install (null in the program). Control side, ctrl_run_mutex
// held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct http_request;

// Protocol state of a connection switched to WebSocket.
constexpr int32_t websocket_protocol = 6;

extern void (*websocket_send_observer)(uint32_t connection, const str& text);

void websocket_send_text(http_request& connection, const str& text);
