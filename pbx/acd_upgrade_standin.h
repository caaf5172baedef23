// Bringing the stored settings of one ACD into their current form
// (escalation agents and time, agent lists), run for every ACD at each
// database load.
//
// Stand-in until the ACD subsystem exists: changes nothing; the call only
// goes to an observer that tests install. Control side only (start-up, or ctrl_run_mutex held).
#pragma once

#include <cstdint>

void upgrade_acd_settings(int32_t domain, int32_t acd_account);

// Null in the program, which records nothing; a test sets it to observe
// the calls.
extern void (*acd_settings_upgrade_observer)(int32_t domain, int32_t acd_account);
