#include "pbx/startup_standin.h"

void load_area_codes(const str&) {}

void load_wakeup_list() {}

