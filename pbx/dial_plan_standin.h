// Test seam of the dial-plan stand-in: null in the program; a test sets it
// to give the routing outputs of evaluate_dial_plan.
#pragma once

#include "pbx/dial_plan.h"

extern dial_result (*evaluate_dial_plan_hook)(int32_t plan, int32_t start, int32_t& trunk, str& request_uri,
                                              int32_t& preference, bool& loopback);
