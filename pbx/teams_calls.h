// Calls arriving on a Teams trunk: a Teams user's own calls (extension
// path) and every other call of such a trunk (trunk path); both dial an
// account of the domain or the number.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The trunk's teams column is "true" in any case.
bool is_teams_trunk(int32_t trunk);
// An extension whose euse is "teams".
bool is_teams_user(int32_t user);
// number: the request URI's number.
void route_teams_extension_call(int32_t domain, int32_t user, int32_t trunk, int32_t dial_plan, int32_t cobj,
                                const str& number);
void route_teams_trunk_call(int32_t domain, int32_t user, int32_t trunk, int32_t dial_plan, int32_t cobj,
                            const str& number);
