// The control side's handler of kind 58, a SIP packet that the server side
// sends: the path is found by the packet's connection name (or, without
// one, by its destination and transport word) and the packet handed to the
// sender of that path: a SIP UDP socket, a connection a peer opened, a
// browser phone, an outgoing client connection, the UDP tunnel, the answer
// of an app's REST request or the push wake-up of an app. Packets of a call
// leg that the server side marks (field 127: the peer is a trunk or an
// authenticated registration) put their peer on the access list for the
// longest call. A packet without a path is dropped silently; the server's
// retransmission is the only retry.
//
// Control side: the callback thread's up dispatcher, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/ip_address.h"
#include "foundation/str.h"

// One kind-58 message as read; absent fields keep their defaults.
struct sip_transmission {
  int32_t domain = 0;
  int32_t port_index = 65536;  // call leg; 65536 for none
  str media_port;              // media port text, empty for none
  str connection;              // connection name, empty for the addressed form
  ip_endpoint destination;
  str transport;               // "udp", "tcp" or "tls" of the addressed form
  str packet_fields;           // render fields
  str cseq_method;
  bool call = false;           // field 127: put the peer on the access list
  str server_name;
  str trunk;
  str call_id;
  str caller_number;
  str caller_name;
};

// Reads a kind-58 payload; a field given twice keeps its last value.
sip_transmission read_sip_transmission(const str& payload);

// Kind 58.
void process_sip_transmit(const str& payload);
