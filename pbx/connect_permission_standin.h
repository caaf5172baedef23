// Whether one leg may be connected to another leg's call (the connect star
// code).
//
// Stand-in until the connect permissions exist: only the domain rule, no ACD
// agent rules. Control side (ctrl_run_mutex held).
#pragma once

#include <cstdint>

// True when the call objects of both legs exist and are of the same domain.
bool may_connect_to_leg(int32_t leg, int32_t target);
