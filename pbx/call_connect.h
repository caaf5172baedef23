// Joining the media of two call ports, as the call control does when a
// rung leg answers; which legs of a call survive when the call is committed
// to one destination, and the joining of a leg of another call (pickup,
// connect).
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// a and b are port identifiers (legs column id). Stops music on hold on b,
// then on a; with answer, sets b's and then a's dialog to 200 "Ok"; then
// connects the media of b and a.
void connect_call_ports(const str& a, const str& b, bool answer);
// Ends every leg of the call except its primary leg, the kept leg and the
// legs a Teams client holds.
void disconnect_other_legs(int32_t cobj, int32_t keep, int32_t code, const str& reason);
// Moves leg `joining` (still of its former call object) into call `cobj`
// and connects it with that call's leg `leg`.
void drop_call_after_connect(int32_t cobj, int32_t joining, int32_t leg);
