// The answer to a phone's held ua-profile subscription.
//
// Stand-in until ua-profile subscriptions exist: nothing is held, so
// nothing is answered; the call goes to an observer that tests install
// (null in the program). Server side, srv_run_mutex held.
#pragma once

#include "foundation/str.h"

extern void (*ua_profile_notify_observer)(const str& mac, const str& url, bool to_contact);

void ua_profile_notify(const str& mac, const str& url, bool to_contact);
