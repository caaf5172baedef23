// Dial-plan evaluation, as the outbound trunk call uses it.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "pbx/trunks/dial_result.h"

// Walks the plan's rules with a preference above start. Code 0: a trunk rule
// (trunk, request_uri, preference, co_line_number) or a Try Loopback rule
// (loopback set); 5: an extension rule (request_uri the extension); 6: a
// not-allowed rule (text its replacement); 1: no plan or no match.
dial_result evaluate_dial_plan(int32_t plan, int32_t domain, int32_t user, const str& number, int32_t co_line,
                               int32_t& trunk, str& request_uri, int32_t& preference, int32_t start, bool& loopback,
                               str& co_line_number);
