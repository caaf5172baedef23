// UA profile subscriptions: phones that look for their configuration send
// SUBSCRIBE (or REGISTER) for the event package "ua-profile" with their MAC
// as the Request-URI user. The request goes up to the control side, is kept
// for 30 seconds, and once the control side names the profile URL the owed
// 200 and one NOTIFY carrying the URL are sent to the phone.
//
// The records live in a process-wide map by MAC (12 upper-case characters).
// SIP timer thread, srv_run_mutex held (routing, the down-message handler
// and the expiry timer).
#pragma once

#include "foundation/str.h"
#include "server/sip/sip_message.h"

// True when the request was a ua-profile request and has been taken.
bool ua_profile_request(sip_message& request);
void ua_profile_subscribe(const str& mac, const sip_message& request, const str& event);
// to_contact is not followed: the NOTIFY goes to where the SUBSCRIBE came
// from, never to an address that the phone's Contact names.
void ua_profile_notify(const str& mac, const str& url, bool to_contact);
// Test seam: when set, takes the place of ua_profile_notify. Null in the
// program.
extern void (*ua_profile_notify_observer)(const str& mac, const str& url, bool to_contact);
void ua_profile_expire(const str& mac);

// Whether a record for the MAC exists.
bool ua_profile_known(const str& mac);
