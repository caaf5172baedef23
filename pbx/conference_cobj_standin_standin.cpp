#include "pbx/conference_cobj_standin.h"

void conference_cobj::start() {}
