#include "pbx/registration_events_standin.h"

void (*registration_event_observer)(const sent_registration_event& event) = nullptr;

void send_to_registration(int32_t domain, int32_t registration, const str& event,
                          const str& content_type, const str& body) {
  if (registration_event_observer) registration_event_observer({domain, registration, event, content_type, body});
}
