// Until prepaid charging exists: no tick is taken.
#include "pbx/call_charging.h"

void charge_tick(uint32_t, uint32_t, const str&, const decimal&, bool, bool) {}
