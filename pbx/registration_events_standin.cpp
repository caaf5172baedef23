#include "pbx/registration_events_standin.h"

void (*registration_history_observer)(const registration_history_entry& entry) = nullptr;
void (*registration_event_observer)(const sent_registration_event& event) = nullptr;

void add_registration_history(int32_t account, uint64_t time_ms, bool registered,
                              const str& user_agent, const str& address, const str& contact,
                              int32_t remaining) {
  if (registration_history_observer)
    registration_history_observer({account, time_ms, registered, user_agent, address, contact, remaining});
}

void send_to_registration(int32_t domain, int32_t registration, const str& event,
                          const str& content_type, const str& body) {
  if (registration_event_observer) registration_event_observer({domain, registration, event, content_type, body});
}
