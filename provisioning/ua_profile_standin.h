// A phone's ua-profile subscription (plug and play): recording its MAC
// lease and answering with its provisioning URL.
//
// Stand-in until provisioning exists: the call only goes to the observer,
// null in the program; a test sets it. Control side only (ctrl_run_mutex
// held).
#pragma once

#include "foundation/str.h"

extern void (*ua_profile_observer)(const str& ip, const str& mac, const str& vendor,
                                   const str& model, const str& version);

void provisioning_ua_profile(const str& ip, const str& mac, const str& vendor, const str& model,
                             const str& version);
