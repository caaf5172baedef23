// Sending an event to one registration, which the account code calls.
//
// Stand-in until the registrations subsystem sends it: the sent events only
// go to an observer that tests install. Control side only (ctrl_run_mutex
// held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct sent_registration_event {
  int32_t domain;
  int32_t registration;
  str event;
  str content_type;
  str body;
};

// Sees every call. Null in the program, which records nothing; a test sets
// it to observe the calls.
extern void (*registration_event_observer)(const sent_registration_event& event);

void send_to_registration(int32_t domain, int32_t registration, const str& event,
                          const str& content_type, const str& body);
