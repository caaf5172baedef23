#include "cti/csta_events_standin.h"

void csta_dnd_event(int32_t, int32_t, const str&, const str&) {}

void (*csta_stop_event_observer)(int32_t cobj) = nullptr;

void csta_send_stop_event(int32_t cobj) {
  if (csta_stop_event_observer) csta_stop_event_observer(cobj);
}
