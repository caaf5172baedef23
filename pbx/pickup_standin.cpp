#include "pbx/pickup_standin.h"

int32_t directed_pickup(int32_t, int32_t, const str&, bool) { return 0; }
