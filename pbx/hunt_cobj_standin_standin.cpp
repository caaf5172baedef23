#include "pbx/hunt_cobj_standin.h"

void hunt_cobj::incoming_call(const str&) {}
