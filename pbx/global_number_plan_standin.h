// A number written in a trunk's numbering plan (`glob`: "nanpa", "aus",
// "row", "noplus", "no0", ...), brought into global ("+") form with the
// plan's country and area codes.
//
// Stand-in until the numbering plans exist: the number comes back
// unchanged; tests see each conversion asked for through
// global_number_for_plan_observer, null in the program. Pure.
#pragma once

#include <cstdint>

#include "foundation/str.h"

str global_number_for_plan(int32_t domain, const str& number, const str& plan, const str& country_code,
                           const str& area_code);

extern void (*global_number_for_plan_observer)(int32_t domain, const str& number, const str& plan,
                                               const str& country_code, const str& area_code);
