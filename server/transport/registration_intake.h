// Registration intake: the way of every REGISTER and SUBSCRIBE to the
// registrar. It checks the Contact set, answers a refresh of a subscription
// that the server no longer holds, and finds or makes the registration
// record. The record's source, transport and connection-index entries
// follow a request only once the registrar has authenticated it
// (registration_source_confirmed), so an unauthenticated packet from
// elsewhere cannot move a registration or claim its connection.
// SIP timer thread, srv_run_mutex held.
#pragma once

#include "server/registrar/reg_instance.h"
#include "server/sip/sip_message.h"

// tagless: the request had no To tag when it reached routing.
void registration_intake(sip_message& request, bool tagless);

// Called by the registrar when the request of the record has passed
// authentication: notes an address change (log line and administrator
// e-mail for a registered record), moves the record's source and transport
// to the request's and files it under the request's connection key.
void registration_source_confirmed(reg_instance& record, const sip_message& request);
