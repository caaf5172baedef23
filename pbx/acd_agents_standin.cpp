#include "pbx/acd_agents_standin.h"

bool acd_login_all(int32_t) { return false; }

bool acd_logout_all(int32_t, bool) { return false; }

std::set<std::pair<int32_t, int32_t>> acd_agent_logins;

bool acd_agent_logged_in(int32_t agent, int32_t acd) { return acd_agent_logins.count({agent, acd}) != 0; }

bool agent_logged_in_any(int32_t agent) {
  for (const auto& [a, acd] : acd_agent_logins)
    if (a == agent) return true;
  return false;
}
