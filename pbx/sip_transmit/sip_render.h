// The control side's rendering of server SIP packets for the path they
// leave by: the placeholder values of a local endpoint and transport (the
// address representation of ip_replacement_list, the bind addresses
// port_bind4 and port_bind6 for session descriptions), and the packet text
// (bus/sip_packet_render.h does the filling).
//
// The representation table is built from ip_replacement_list on first use
// and again whenever the setting's text has changed, so both halves of the
// process always show the same addresses.
//
// Control side, ctrl_run_mutex held (the senders on the callback and the
// control thread).
#pragma once

#include <cstdint>

#include "bus/sip_packet_render.h"
#include "foundation/ip_address.h"
#include "foundation/str.h"

// The placeholder values for a packet leaving from local over transport
// ("udp", "tcp" or "tls").
sip_render_values sip_render_values_for(const ip_endpoint& local, const str& transport);

// The text with every placeholder filled for that path; media_port is the
// media port text of the packet (empty for none).
str insert_replacement(const str& text, const ip_endpoint& local, const str& media_port, const str& transport);

// The packet text for that path, and its CSeq method through method.
str render_sip_packet(const str& packet_fields, const ip_endpoint& local, const str& media_port,
                      const str& transport, str& method);

// What SIP headers and session descriptions show for an IPv4 address text:
// its entry in ip_replacement_list, or the text itself.
str sip_address_representation(const str& address);
// Builds the table from the setting (one log line per entry taken).
void load_address_representations();
