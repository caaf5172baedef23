#include "pbx/ivrnode_cobj_standin.h"

void ivrnode_cobj::start(const str&) {}
