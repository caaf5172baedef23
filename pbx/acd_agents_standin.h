// Logging an extension in to or out of every ACD queue of its domain in
// which it is an agent.
//
// Stand-in until the ACD subsystem exists: nothing changes. Control side
// only (ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include <set>
#include <utility>

bool acd_login_all(int32_t account);
bool acd_logout_all(int32_t account, bool flag);

// Whether the agent is logged in to that ACD, or to at least one. No agent
// is logged in in the program; tests fill the set (agent, ACD).
bool acd_agent_logged_in(int32_t agent, int32_t acd);
bool agent_logged_in_any(int32_t agent);
extern std::set<std::pair<int32_t, int32_t>> acd_agent_logins;
