#include "pbx/extcall_cobj_standin.h"

void extcall_cobj::start(const str&) {}
