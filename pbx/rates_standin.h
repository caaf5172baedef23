// Call rates of the billing configuration, held in memory by billcfg row.
//
// Stand-in until the billing subsystem parses rates: the rate text of each
// billcfg row is kept as it stands. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"

// billcfg row id -> its `rates` text.
extern std::map<int32_t, str> rate_texts;

// Empties the rate tables, then loads the rates of every billcfg row.
void load_rates();
