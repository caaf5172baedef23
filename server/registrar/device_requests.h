// Requests from the system to registered devices and registrar
// subscribers: event NOTIFYs, out-of-dialogue requests such as MESSAGE, and
// REFERs built elsewhere, each sent along the route the device registered
// with (Path or Record-Route, then its Contact), through its NAT flow when
// it has one, carrying the device's credentials so a challenge by the device
// can be answered.
//
// Server side, SIP timer thread (the bus handlers), srv_run_mutex held.
#pragma once

#include <map>

#include "foundation/str.h"
#include "server/registrar/reg_instance.h"
#include "server/sip/sip_message.h"

// A NOTIFY of the event: inside the subscription when the record is one
// for that event and its time is not up, otherwise a one-off NOTIFY with a
// new Call-ID and "terminated;reason=noresource".
void send_registration_notify(reg_instance& record, const str& event, const str& content_type,
                              const str& body);
// An out-of-dialogue request (MESSAGE and the like) with the given From,
// To and Call-ID; each header of the map replaces any of that name.
void send_registration_request(reg_instance& record, const str& method, const str& to, const str& from,
                               const str& call_id, const str& content_type, const str& body,
                               const std::map<str, str>& headers);
// Routes and sends the request; nothing without a route.
void send_on_registration_route(reg_instance& record, sip_message& request);
// True when one of the request's Allow-Events values names the event
// (case ignored, parameters left out).
bool allow_events_contains(const sip_message& request, const str& event);
