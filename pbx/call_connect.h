// Which legs of a call survive when one leg is connected: the other legs
// are ended when a call is committed to one destination, and a leg of
// another call (call pickup, the connect star code) can be moved into a
// call, joined with one of its legs and its former call dropped.
//
// Control side, ctrl_run_mutex held; posts down the bus and never waits.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Stops music on hold on b, then a; with answer both dialogs are set to 200
// "Ok" (b's first); then the media of b and a are connected.
void connect_call_ports(const str& a, const str& b, bool answer);

// Hangs up every leg of the call except the primary leg, keep and the legs
// a Teams client holds.
void disconnect_other_legs(int32_t cobj, int32_t keep, int32_t code, const str& reason);

// Moves leg joining (of another call) into cobj, connects it with leg k of
// cobj, runs the answer of cobj's kind for it and ends its former call. A
// call other than a hunt group or ACD call becomes a plain two-party call
// with k as its primary leg.
void drop_call_after_connect(int32_t cobj, int32_t joining, int32_t k);
