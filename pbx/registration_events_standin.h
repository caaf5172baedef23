// Registration services the account code calls: the per-account
// registration log, the account's reachable registrations, and
// sending an event to one registration.
//
// Stand-in until the registrations subsystem exists: the log text and sent
// events only go to observers that tests install;
// the reachable registrations are the account's phone registrations (no
// expiry test); the three ringing sets add the account itself when its
// extension takes calls through Teams and the push registrations whose
// user is the account (no test against current registrations). Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "db/resultset.h"
#include "foundation/str.h"

struct sent_registration_event {
  int32_t domain;
  int32_t registration;
  str event;
  str content_type;
  str body;
};

// Each sees every call of its function. Null in the program, which records
// nothing; a test sets them to observe the calls.
extern void (*registration_log_observer)(int32_t account, const str& text);
extern void (*registration_event_observer)(const sent_registration_event& event);

void log_registration_event(int32_t account, const str& text);
resultset get_user_push_contacts(int32_t account);
// The sets ring_user rings the account through: registrations, Teams,
// push registrations.
void get_user_push_contacts(resultset_triple& out, int32_t account);
void send_to_registration(int32_t domain, int32_t registration, const str& event,
                          const str& content_type, const str& body);
