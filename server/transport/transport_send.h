// Transport send: hands one pending packet whose transport and address are
// resolved (or whose channel is named) up to the control side as kind 58.
// The top Via's protocol is brought in line with the transport first.
// Arms no timers; its callers drive retransmission.
//
// Server side, srv_run_mutex held.
#pragma once

#include "foundation/pending_packet_ref.h"
#include "foundation/str.h"
#include "server/sip/sip_message.h"

void send_a_packet(const pending_packet_ref& packet);
// Test seam: when set, takes the place of send_a_packet. Null in the program.
extern void (*send_a_packet_observer)(const pending_packet_ref& packet);

// The top Via with its protocol replaced: protocol, one blank, and the Via
// after its first word.
str via_with_protocol(const str& via, const str& protocol);
// The Via after its first word and the blanks, tabs, CRs and LFs behind it.
str via_after_protocol(const str& via);

// Whether the control side may admit the destination to its access list for
// the call: a leg's request or 180-299 response that goes to a trunk or to
// the flow of a registration that authenticated.
bool call_traffic_flag(const sip_message& message, const str& channel,
                       const transport_type& transport, const ip_endpoint& address);
