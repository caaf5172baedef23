// System notifications by e-mail or SMS, such as "PBX Start".
//
// Stand-in until the e-mail subsystem exists: nothing is sent. Control side
// only (ctrl_run_mutex held).
#pragma once

#include "foundation/str.h"

// domain: -1 for the whole system; setting: index of the setting that
// governs whether and how this kind of notification goes out.
void send_system_notification(int domain, int setting, const str& subject, const str& text,
                              const str& extra);
