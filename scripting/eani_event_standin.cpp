#include "scripting/eani_event_standin.h"

void eani_change_event(int32_t, int32_t, const str&, int) {}
