// The recent registration changes of every account, kept in memory only:
// each new contact and each removed registration is one event, at most 61
// per account. Answers the "reghist" questions: the events of a time window,
// and how much of the window an account had a registered phone.
//
// The map lives from program start to exit and starts empty. Control side
// only (ctrl_run_mutex held); it has no lock of its own.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "db/resultset.h"
#include "foundation/str.h"

struct registration_event {
  uint64_t time;             // wall clock, ms since 1970
  bool registered;           // true: a contact came; false: one went
  str ua;                    // the phone's user agent
  str adr;                   // transport:address:port of the phone
  str contact;
  int32_t registrations;     // the account's registrations after the event
};

// Account id to its events, oldest first. A vector rather than a deque: most
// accounts hold a few events, and a deque takes a 512-byte block for its
// first one.
extern std::map<int32_t, std::vector<registration_event>> registration_history;

// Appends one event, dropping the oldest so that at most 61 remain.
void add_registration_history(int32_t account, uint64_t time_ms, bool registered, const str& ua,
                              const str& adr, const str& contact, int32_t registrations);

// The account's history as JSON. mode "raw": every event; "summary": the
// registered share of the window; anything else: the events of the window.
// A window of 0 reaches back to the oldest event; a positive gap hides
// unregistered moments shorter than it.
str registration_history_json(int32_t account, int32_t window, int32_t gap, const str& mode);
// The summaries of several accounts, keyed by account name, with
// "registered" true only when every account was registered all the window.
str registration_summary_json(const resultset& accounts, int32_t window, int32_t gap);
// The sizes of the registration module's in-memory maps, as a JSON object.
str registrations_meminfo();
