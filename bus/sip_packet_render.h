// Rendering of a packet template (the SIP writer's field sequence: 54 start
// line, 61 headers with placeholders, 59 headers without, 60 the length
// header's name, 15 the body, 88 the CSeq method) into the SIP text that
// goes on the wire, with the placeholders ({x-pre-trans}, {x-pre-adr},
// {x-pre-port}, {x-pre-alias}, {x-pre-adrs}, {x-pre-lport}, {x-pre-cport},
// {x-pre-ipv}) filled for the path that sends it.
//
// Pure functions over values the caller has worked out once per packet;
// the control side's senders (pbx/sip_transmit/sip_render.h) derive them
// from the local endpoint, the transport and the settings. Any thread.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// What the placeholders stand for on the sending path.
struct sip_render_values {
  str address;     // {x-pre-adr}: local address as SIP writes it (IPv6 in brackets)
  str transport;   // {x-pre-trans}: transport word of the path
  str port;        // {x-pre-port}: local port
  str alias;       // {x-pre-alias}: ";alias" over TLS, otherwise empty
  str sdp_address; // {x-pre-adrs}: local (or bind) address as SDP writes it
  str ip_version;  // {x-pre-ipv}: "IP4" or "IP6"
};

// The text with every placeholder filled; {x-pre-lport} is the media port
// and {x-pre-cport} one more, both empty when media_port is 0 or less.
// Placeholders are read once, left to right: what replaces one is not
// searched again.
str fill_sip_placeholders(const str& text, const sip_render_values& values, int32_t media_port);

// The text of the packet: 54 starts the text anew, 61 is appended filled,
// 59 as it is; then the length header, the empty line and the body. The
// body is filled only when media_port is above 0, as only then does it
// belong to a leg with media. Without a length header name (field 60 absent
// or empty) "Content-Length" is written: the empty line must end the header
// in every packet, and a stream peer needs the length to find the next
// message. Unknown fields are skipped. method gets field 88 (empty when
// absent).
str render_sip_packet(const str& packet_fields, const sip_render_values& values, int32_t media_port,
                      str& method);
str render_sip_packet(const str& packet_fields, const sip_render_values& values, int32_t media_port);

// The CSeq method field (88) of a packet template; empty when absent.
str sip_packet_cseq_method(const str& packet_fields);
