// Emergency calls: recognising a domain's emergency numbers, and what
// happens before such a call is placed (the number actually dialled, word to
// the domain's contacts and the system's recipients, the action URLs, the
// caller's DND and forwarding switched off, the announcement on a paging
// group).
//
// Every place that asks whether a number is an emergency number (dialling,
// the feature test, incoming routing, transfers) goes through
// find_emergency_number, so they all agree.
//
// Control side, ctrl_run_mutex held, synchronously inside the dialling or
// transfer that found the number; nothing here waits for the notifications.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Whether the number is one of the domain's `e911` entries (blank-separated,
// each compared after clean_phone_number of the domain); on a match the
// entry's place (from 0) goes to `index`, which is otherwise left as it is.
bool find_emergency_number(int32_t domain, const str& number, int32_t& index);

// Runs before the emergency call of the call object is placed. `leg` is the
// call's primary leg, `user` the calling extension (0: unknown caller),
// `index` the emergency number's place in the domain's list. `destination`
// receives the number to dial: the index-th entry of the extension's
// `edest`, else of the domain's, else entry 0 of either, else the dialled
// number itself.
void handle_emergency_call(int32_t cobj, int32_t leg, int32_t domain, int32_t user, int32_t index,
                           str& destination);
