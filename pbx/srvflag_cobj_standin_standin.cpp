#include "pbx/srvflag_cobj_standin.h"

void srvflag_cobj::start() {}
