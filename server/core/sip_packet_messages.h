// The server side of the SIP packet messages: the handler of kind 38 (a SIP
// packet the control side received, handed on to SIP reception) and the
// builders of the up kinds 58 (a packet to transmit, in three layouts),
// 67 (keep a connection open), 35 (an instant message was answered) and 34
// (an instant message arrived).
//
// Server side, srv_run_mutex held. Builders append one message to the up
// queue and never fail: an index, domain or media port out of its range just
// leaves its field out.
#pragma once

#include <cstdint>

#include "foundation/ip_address.h"
#include "foundation/str.h"

// Fills an endpoint from nested fields 4 and 101. An address that is not 4
// or 16 bytes, or a port outside 0-65535, is left empty with one log line.
void read_endpoint(const str& nested, ip_endpoint& endpoint);

// Kind 38: reads fields 66, 73, 145, 146 and the nested endpoints 134 and
// 45 and calls sip_receive with them; a missing packet arrives as empty.
void soap_sip_packet(const str& payload);

// Kind 58 on a named connection (TCP, TLS, WebSocket, push wake-up);
// Call-ID, caller number and name only for a push wake-up.
void out_sip_send_connection(int32_t domain, int32_t port_index, const str& connection,
                             const str& packet_fields, const str& cseq_method, int32_t media_port,
                             bool trusted_peer, const str& call_id, const str& caller_number,
                             const str& caller_name);
// Kind 58 to an address with no connection named.
void out_sip_send_address(int32_t domain, int32_t port_index, const ip_endpoint& destination,
                          const str& transport_word, const str& packet_fields,
                          const str& cseq_method, int32_t media_port, bool trusted_peer,
                          const str& server_name, const str& trunk);
// Kind 58 over UDP on a named socket ("udp:", "trunk:") to an address.
void out_sip_send(int32_t domain, int32_t port_index, const str& connection,
                  const ip_endpoint& destination, const str& packet_fields, const str& cseq_method,
                  int32_t media_port, bool trusted_peer);
// Kind 67: keep the connection open for that many seconds.
void out_extend_connection(const str& connection, int32_t seconds);
// Kind 35: a response to a MESSAGE with that Call-ID arrived.
void out_im_response(const str& call_id);
// Kind 34: a MESSAGE for the system arrived (already answered by the server).
void out_incoming_im(const str& from, const str& to, const str& content_type, const str& body,
                     const str& subject, const str& registration);

// SIP packets handed up for transmission ("Tx"); written under
// srv_run_mutex, read without a lock by the statistics.
extern uint64_t sip_packets_sent;
