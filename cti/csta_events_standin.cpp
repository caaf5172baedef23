#include "cti/csta_events_standin.h"

void csta_dnd_event(int32_t, int32_t, const str&, const str&) {}
