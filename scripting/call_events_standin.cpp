#include "scripting/call_events_standin.h"

void (*call_event_observer)(const str& event, int32_t cobj, int32_t leg, int32_t account) = nullptr;
void (*cdr_event_observer)(int32_t domain, int32_t cdr_row) = nullptr;

void emit_call_event(const str& event, int32_t cobj, int32_t leg, int32_t account) {
  if (call_event_observer) call_event_observer(event, cobj, leg, account);
}

void emit_cdr_event(int32_t domain, int32_t cdr_row) {
  if (cdr_event_observer) cdr_event_observer(domain, cdr_row);
}
