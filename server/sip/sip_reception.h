// SIP reception: the entry of every SIP packet that the control side hands
// down (message kind 38). It drops what the filters refuse (access list,
// blocked user agents, unknown domains), answers keep-alives itself, writes
// the packet logs, offers every message to the transaction layer's
// repetition test and hands the rest to request or response routing. An
// empty packet reports a closed TCP or TLS connection.
//
// The parsed message lives only for the call. The blocked-agents set and
// the received-packet counter are process-wide. Everything runs on the SIP
// timer thread inside the drain of the down queue, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/ip_address.h"
#include "foundation/str.h"
#include "foundation/uri.h"
#include "server/sip/sip_message.h"

// Packets that passed the access list; read by the statistics.
extern uint64_t sip_packets_received;

// connection: the control side's name of the connection ("udp:3",
// "tcp:17"); transport: "udp", "tcp", "tls" or "ws"; trunk_key: the one
// trunk of an outbound trunk connection, else empty.
void sip_receive(const str& connection, const str& text, const ip_endpoint& source, const ip_endpoint& local,
                 const str& transport, const str& trunk_key);
// Test seam: when set, takes the place of sip_receive. Null in the program.
extern void (*sip_receive_observer)(const str& connection, const str& packet, const ip_endpoint& source,
                                    const ip_endpoint& local, const str& transport, const str& trunk);

// Drops the registrations bound to a closed TCP or TLS connection.
void sip_connection_closed(const str& connection, const ip_endpoint& source);

// True when the Call-ID belongs to a registration or to a call port.
bool known_call_id(const sip_message& message);

// Stamps the topmost Via with "rport" and "received" where the packet came
// from elsewhere than the Via says.
void add_via_received(sip_message& message, const ip_endpoint& source);

// sip:{x-pre-adr}:{x-pre-port}, with transport={x-pre-trans} unless the
// connection's first word is "udp"; the transmitting side fills them in.
uri local_placeholder_uri(const str& connection);
