// Request routing: the one path of every received SIP request that
// reception neither dropped nor answered. It authenticates TLS requests of
// registered identities by their connection, gives tag-less requests their
// To tag, catches INVITEs that came back to the system, hands REGISTER and
// SUBSCRIBE to the ua-profile handling or the registration intake, admits
// new calls and sets up their call port, passes every request of a leg to
// that leg, and answers what no leg takes (stray requests, out-of-dialog
// OPTIONS, MESSAGE passed up to the control side).
//
// No state of its own; it changes the call ports, the registrar's tables
// through the intake, and the request's To tag, port and authenticated
// flag. SIP timer thread, srv_run_mutex held.
#pragma once

#include "server/sip/sip_message.h"

void travel_forward(sip_message& request);

// The To tag derived from the Request-URI and Call-ID: the same request
// always gets the same tag.
void assign_to_tag(sip_message& request);

// True when the message came from one of a trunk's trusted addresses, the
// only peers whose "Proxy-Mode: true" is honoured.
bool from_trunk_trusted_address(const sip_message& message);
