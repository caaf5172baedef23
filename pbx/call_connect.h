// Joining the media of two call ports, as the call control does when a
// rung leg answers.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// a and b are port identifiers (legs column id). Stops music on hold on b,
// then on a; with answer, sets b's and then a's dialog to 200 "Ok"; then
// connects the media of b and a.
void connect_call_ports(const str& a, const str& b, bool answer);
