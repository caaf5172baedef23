// The control side's handler of kind 58, a SIP packet to transmit.
//
// Stand-in until the listeners transmit SIP: the message is read and its
// packet template rendered into SIP text, which goes to sip_transmit_hook
// (null in the program, so nothing is sent yet; tests set it). Push
// wake-ups, access-list admission and new outgoing connections are the
// listeners' work. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "bus/sip_packet_render.h"
#include "foundation/ip_address.h"
#include "foundation/str.h"

// One kind-58 message as read; absent fields stay at their defaults.
struct sip_transmission {
  int32_t port_index = -1;
  int32_t domain = 0;
  int32_t media_port = 0;
  str connection;        // empty when sent to an address
  ip_endpoint destination;
  str transport;         // "udp", "tcp", "tls"; the connection's word when not given
  str packet_fields;     // the template
  str cseq_method;
  str server_name;
  bool trusted_peer = false;
  str trunk;
  str caller_name;
  str caller_number;
  str call_id;
  str text;              // the rendered packet
};

// Kind 58: reads the fields, renders the packet and hands it on.
void process_sip_transmit(const str& payload);

// Reads a kind-58 payload; the text is not rendered.
sip_transmission read_sip_transmission(const str& payload);

// Where the packet is sent, once rendered. Null: nowhere.
extern void (*sip_transmit_hook)(const sip_transmission& packet);
// The placeholder values of the socket the packet leaves by. Null: only
// the transport word is known.
extern sip_render_values (*sip_transmit_local_hook)(const sip_transmission& packet);
