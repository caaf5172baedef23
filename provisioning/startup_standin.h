// The phone definitions that start-up loads for provisioning: ring tones and
// phone dial plans.
//
// Stand-in until phone provisioning exists: nothing is kept. Control side
// only.
#pragma once

#include "foundation/str.h"

void load_ring_tones(const str& content);
void load_dial_plans(const str& content);
