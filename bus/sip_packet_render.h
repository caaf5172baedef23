// Rendering of a packet template (the SIP writer's field sequence: 54 start
// line and first headers, 61 headers with placeholders, 59 headers without,
// 60 the length header's name, 15 the body, 88 the CSeq method) into the
// SIP text that goes on the wire, with the placeholders filled for the
// socket that sends it.
//
// Pure functions; the control side's transmitter calls them for every
// packet it sends. Any thread.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// What the placeholders stand for on the sending socket.
struct sip_render_values {
  str address;     // {x-pre-adr}: local address as SIP writes it (IPv6 in brackets)
  str transport;   // {x-pre-trans}: transport word of the socket
  str port;        // {x-pre-port}: local port
  str alias;       // {x-pre-alias}: Via alias parameter, often empty
  str sdp_address; // {x-pre-adrs}: local address as SDP writes it
  str ip_version;  // {x-pre-ipv}: "IP4" or "IP6"
};

// The text of the packet. Header placeholders are always filled; the body's
// only when media_port is above 0 ({x-pre-lport} the port, {x-pre-cport} one
// more), as only then does the body belong to a leg with media. The length
// header is written last, from the filled body. Unknown fields are skipped.
str render_sip_packet(const str& packet_fields, const sip_render_values& values, int32_t media_port);

// The CSeq method field (88) of a packet template; empty when absent.
str sip_packet_cseq_method(const str& packet_fields);
