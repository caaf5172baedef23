// Bringing the stored settings of one ACD into their current form
// (escalation agents and time, agent lists), run for every ACD at each
// database load.
//
// Stand-in until the ACD subsystem exists: counts its calls per ACD account
// and changes nothing. Control side only (start-up, or ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include <map>

void upgrade_acd_settings(int32_t domain, int32_t acd_account);

// Calls of upgrade_acd_settings per ACD account.
extern std::map<int32_t, int> acd_settings_upgrades;
