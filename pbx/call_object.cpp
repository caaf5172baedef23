// The call-object time-outs.
#include "pbx/call_object.h"

std::multimap<uint64_t, int32_t> cobj_timeouts;

void clear_cobj_timeouts() { cobj_timeouts.clear(); }
