// Prepaid charging of calls: a charged call is debited period by period in
// advance while it runs, each tick arming the next as a kept call-object
// time-out "tocrg"; the phones on the call get advice of charge and beeps,
// and the call ends with 402 when the credit runs out.
//
// The leg's cc column shows what was actually debited: a tick adds the
// period price only when it takes it from the credit. The tick that runs
// while an incoming charged call rings stops when the call is answered.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "pbx/billing_standin.h"

// leg: where the next tick is armed (the charged leg is found from it);
// channel: that leg's id cell, which beeps are played into; amount: the
// connect charge to take now (0 on timer ticks); first: the tick that
// starts charging; answered: whether the call is connected.
void charge_tick(uint32_t cobj, uint32_t leg, const str& channel, const decimal& amount, bool first, bool answered);

// For n != 0 the comparison with n; for n == 0 whether the value is positive.
bool decimal_greater_than_int(const decimal& d, int32_t n);
// For n != 0 equality with n; for n == 0 whether the value is 0.
bool decimal_equals_int(const decimal& d, int32_t n);
