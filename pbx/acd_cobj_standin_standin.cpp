#include "pbx/acd_cobj_standin.h"

void acd_cobj::incoming_call(int32_t) {}
