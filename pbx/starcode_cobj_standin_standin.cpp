#include "pbx/starcode_cobj_standin.h"

void starcode_cobj::process(const str&, bool) {}
