// The control side's answer to the server side's authentication request
// for a new INVITE (up kind 31): whether the caller may call at all,
// whether the INVITE is challenged, and with which credentials (down kind
// 64). Every new call from a phone, a trunk or the loopback trunk passes
// here once before it is routed.
//
// Control side, on the callback thread with ctrl_run_mutex held; nothing
// waits for the server side.
#pragma once

#include "foundation/str.h"
#include "pbx/incoming_call.h"

// Posts exactly one decision for the record's leg id: loopback calls are
// admitted unchallenged in domain 0, trunk calls unchallenged with the
// trunk's registration account, extensions with a challenge against their
// credentials unless their usage (`euse` "mailbox", "noreg", or "app"
// outside a WebSocket connection) forbids calling; everything else is
// refused.
void authenticate_incoming_call(incoming_call_info& call);

// True when the text is "tcp:" or "tls:" and the number of an open TCP
// connection of ours that has switched to WebSocket.
bool is_websocket_connection(const str& connection);
