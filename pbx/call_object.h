// Call objects: the global list of their time-outs.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>
#include <map>

// Due time (monotonic ns) to the call object id whose time-out it is.
extern std::multimap<uint64_t, int32_t> cobj_timeouts;

// Empties the list of call-object time-outs.
void clear_cobj_timeouts();
