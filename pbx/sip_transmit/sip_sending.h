// Putting a server SIP packet on the wire once its path is chosen: on a SIP
// UDP socket, on a TCP or TLS connection that a peer opened, on a browser
// phone's WebSocket connection, or on an outgoing client connection. Each
// sender works out the local endpoint the packet leaves from, renders the
// packet for it (sip_render.h), writes it and logs it as "Tx"
// (transmit_log.h).
//
// Nothing is reported back: a datagram that cannot be sent is lost, a
// connection keeps what its socket cannot take yet.
//
// Control side, ctrl_run_mutex held: the callback thread for kind 58, the
// control thread for writable client connections.
#pragma once

#include <cstdint>

#include "foundation/ip_address.h"
#include "foundation/str.h"

class resultset;
class udp_socket;
struct http_request;
struct sip_client;

void sip_udp_transmit(int32_t domain, int32_t port, udp_socket& socket, const ip_endpoint& destination,
                      const str& fields, const str& media_port);

// SIP over a TCP or TLS connection that the peer opened.
void send_sip_connection(http_request& connection, int32_t domain, int32_t port, const str& fields,
                         const str& media_port);

// A browser phone: the rendered packet goes to its JSON converters.
void send_sip_websocket(http_request& connection, int32_t domain, int32_t port, const str& fields,
                        const str& media_port);

// Sends the text as a WebSocket text frame to every WebSocket connection of
// the user, in connection order; an app among them is reachable now, so its
// row is taken out of push_registrations (rows of fcmregs). True when any
// connection got the text.
bool send_to_user_websockets(int32_t user, const str& message, resultset& push_registrations);

// The client connection's writable event: completes the connection on the
// first one (with the TLS client handshake) and sends every queued packet,
// rendered only now with the local port the connect produced.
void send_sip_tcp(sip_client& client);
