// Registration services the account code calls: the per-account
// registration history, and sending an event to one registration.
//
// Stand-in until the registrations subsystem exists: the history
// entries and sent events only go to observers that tests install. Control
// side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "db/resultset.h"
#include "foundation/str.h"

struct registration_history_entry {
  int32_t account;
  uint64_t time_ms;
  bool registered;
  str user_agent;
  str address;
  str contact;
  int32_t remaining;
};

struct sent_registration_event {
  int32_t domain;
  int32_t registration;
  str event;
  str content_type;
  str body;
};

// Each sees every call of its function. Null in the program, which records
// nothing; a test sets them to observe the calls.
extern void (*registration_history_observer)(const registration_history_entry& entry);
extern void (*registration_event_observer)(const sent_registration_event& event);

void add_registration_history(int32_t account, uint64_t time_ms, bool registered,
                              const str& user_agent, const str& address, const str& contact,
                              int32_t remaining);
void send_to_registration(int32_t domain, int32_t registration, const str& event,
                          const str& content_type, const str& body);
