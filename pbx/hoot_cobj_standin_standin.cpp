#include "pbx/hoot_cobj_standin.h"

void hoot_cobj::start() {}
