// Who belongs to an ACD or a hunt group, for the permission checks that let
// a group's own people watch and pick up its calls.
//
// Stand-in until the ACD queues and hunt groups exist: the lists are read
// straight from the group's row. Control side (ctrl_run_mutex held).
#pragma once

#include <cstdint>

// Named in the ACD's all_agents, or in a pool list pool1..pool5 whose
// condition cond1..cond5 is not empty; names resolved in the ACD's domain.
bool acd_is_agent(int32_t account, int32_t acd_account);
// Named in one of the hunt group's stage lists st1_ext, st2_ext, st3_ext.
bool hunt_has_member(int32_t account, int32_t hunt_account);
