#include "pbx/trunk_setup_standin.h"

void setup_trunk(int32_t) {}
