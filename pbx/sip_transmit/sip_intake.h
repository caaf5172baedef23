// The entry of SIP from the network: datagrams of the SIP UDP sockets and
// the input of SIP connections over TCP and TLS. Each complete message goes
// down to the server side (kind 38) with the name of its connection; STUN
// binding requests on the UDP sockets are answered here at once, keep-alives
// end here, and messages from peers on no access list are charged to the
// automatic blacklisting.
//
// No SIP parsing happens here: only the first bytes are looked at and the
// message framing is found; the server side parses what it receives.
//
// Control side only (the poll loop and the HTTP server's connection input),
// with ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/ip_address.h"
#include "foundation/str.h"

struct http_request;

// A TCP or TLS connection whose unframed input grows beyond this many bytes
// is closed.
constexpr int32_t sip_stream_backlog_limit = 65536;

// SIP/UDP datagrams refused by the filter for unlisted peers (setting
// ip_sip_udp_filter); never reset.
extern int32_t refused_sip_udp_datagrams;

// One datagram read from SIP UDP socket number `socket` (its key in
// sip_udp_sockets); local is the socket's endpoint towards the source.
void sip_udp_receive(int32_t socket, const str& packet, const ip_endpoint& source, const ip_endpoint& local);

// The connection's input buffer after new bytes were appended: complete
// messages are cut from its front and posted; an incomplete tail stays.
void sip_tcp_receive(http_request& connection);

// Lets the HTTP server remove the connection at once (idle time-out 0);
// WebSocket connections are left alone.
void connection_close_soon(http_request& connection);

// Failure weight of a packet from an unlisted peer, in sixteenths of an
// attempt: REGISTER 16, INVITE 32, SUBSCRIBE with a digest answer 0,
// anything else 1.
int32_t sip_failure_weight(const str& packet);

// The binding success response (with MAPPED-ADDRESS of the source) to a
// STUN binding request; empty for any other packet.
str stun_binding_answer(const str& packet, const ip_endpoint& source);
