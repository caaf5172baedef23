// System notifications by e-mail or SMS, such as "PBX Start".
//
// Stand-in until the e-mail subsystem exists: nothing is sent; each call
// only goes to the observer, null in the program, which a test sets.
// Control side only (ctrl_run_mutex held).
#pragma once

#include "foundation/str.h"

// domain: -1 for the whole system; setting: index of the setting that
// governs whether and how this kind of notification goes out.
void send_system_notification(int domain, int setting, const str& subject, const str& text,
                              const str& extra);

struct system_notification {
  int domain;
  int setting;
  str subject;
  str text;
  str extra;
};
extern void (*system_notification_observer)(const system_notification& notification);

// A plain-text mail to the addresses of the domain's `e911_emails`; here only
// the observer sees it (setting -1).
void send_domain_notification_email(int domain, const str& subject, const str& text, const str& extra);
extern void (*domain_notification_observer)(const system_notification& notification);
