// The trusted and inbound addresses of a trunk. The send path's resolution
// of a trunk's DISCOVER request feeds add_to_trusted (every destination the
// trunk's own target resolves to) and add_to_inbound (the addresses and
// networks of its aadr); finish_trusted_address then publishes both sets,
// enters them into the control side's SIP access lists (kind 3), reports
// them (kind 80) and sends the REGISTER.
//
// Unknown trunk ids do nothing. Server side, srv_run_mutex held.
#pragma once

#include "foundation/ip_address.h"
#include "foundation/str.h"
#include "foundation/transport_type.h"

void add_to_trusted(const str& trunk_id, const transport_type& transport, const ip_endpoint& address);
void add_to_inbound(const str& trunk_id, const str& text);
void finish_trusted_address(const str& trunk_id);
