#include "pbx/alert_cobj_standin.h"

void alert_cobj::start() {}
