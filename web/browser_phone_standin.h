// The browser phone's converters: a SIP request or response that the server
// side addressed to a browser phone becomes the system's JSON call
// signalling on its WebSocket connection.
//
// Stand-in until the WebSocket client exists: nothing is written; tests
// observe the calls through browser_phone_observer, null in the program.
// Control side, ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

struct http_request;

// local_address is the local address text (IPv6 in brackets).
void browser_phone_request(http_request& connection, const str& text, const str& local_address,
                           const str& media_port);
void browser_phone_response(http_request& connection, const str& text, const str& local_address,
                            const str& media_port);

extern void (*browser_phone_observer)(bool response, const str& text, const str& local_address);
