// The browser phone's calls: each WebSocket connection of a browser phone
// keeps its browser calls by Call-ID, and each call holds the DTLS engine
// of its media and the certificate fingerprint the browser's SDP
// announced (a=fingerprint, RFC 4572).
//
// Stand-in until the WebSocket client exists: the program makes no browser
// call, so every lookup finds none; tests add calls with add_browser_call.
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "crypto/tls.h"
#include "foundation/str.h"

struct http_request;

struct browser_call {
  tls dtls;
  str fingerprint;  // the a=fingerprint value: hash function name, a blank, hex pairs
};

// The connection's browser call with the Call-ID, or null.
browser_call* find_browser_call(const http_request& connection, const str& call_id);

// Tests: the call on the connection with that id, made when missing; and
// the removal of every call.
browser_call& add_browser_call(uint32_t connection_id, const str& call_id);
void clear_browser_calls();
