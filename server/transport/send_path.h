// The send path: the one operation through which the server side sends a
// SIP request or response. A request gets its CSeq number from the dialog
// table and the system's own top Via with a branch; a response is directed
// by its top Via. The message becomes a pending packet for its
// retransmission and time-out and is handed to destination resolution, or,
// on an open connection, straight up to the control side. WebSocket
// messages go up at once without transaction state.
//
// Server side, srv_run_mutex held (the WebSocket path runs before the check).
#pragma once

#include "server/sip/sip_message.h"

// Sends a copy of the message; the caller's object is not changed.
void send_packet(const sip_message& message);
// Test seam: when set, takes the place of send_packet. Null in the program.
extern void (*send_packet_observer)(const sip_message& message);

// The connection word of a connection text names an open channel (tcp,
// tls, ctcp, ctls, ttc, ttl, fcm): such messages skip resolution.
bool is_connection_word(const str& word);
