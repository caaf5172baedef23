// The common end of every incoming call: identify the caller, choose the
// dial plan and destination, refuse what has no destination, line or room,
// create the call object with its first leg, set the leg's media, and hand
// the call on (dialling, Replaces, Teams, cell phone). Also the re-entry of
// a call whose caller lookup script answered.
//
// Control side, ctrl_run_mutex held; nothing here waits for the server.
#pragma once

#include <cstdint>

#include "foundation/log.h"
#include "foundation/name_addr.h"
#include "foundation/str.h"
#include "pbx/call_object.h"
#include "pbx/incoming_call.h"
#include "pbx/routing_log.h"

// The record is read, never changed.
void route_incoming_call(const incoming_call_info& call, const str& score, const str& melody);
// A lookup script's answer: the call rebuilt from its raw message with the
// answer's non-empty fields, routed with the score in decimal.
void route_lookup_answer(const str& raw_message, int32_t score, const str& request_uri, const str& from_display,
                         const str& from_number, const str& to_display, const str& to_number, const str& melody);

// Replaces the user part of the name-addr's URI.
inline void set_user_part(name_addr& address, const str& user) {
  ::uri u = address.get_uri();
  u.set_user(user);
  address.set_uri(u);
}

