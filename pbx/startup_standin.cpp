#include "pbx/startup_standin.h"

void load_wakeup_list() {}

