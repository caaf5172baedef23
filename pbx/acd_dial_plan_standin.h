// The dial plan an ACD agent dials with on behalf of an ACD.
//
// Stand-in until dial-plan evaluation exists. Control side (ctrl_run_mutex
// held).
#pragma once

#include <cstdint>

// The ACD's `dial_plan` cell as a number; when empty, the domain's
// `default_dialplan`.
int32_t acd_dial_plan(int32_t agent, int32_t acd, int32_t domain);
