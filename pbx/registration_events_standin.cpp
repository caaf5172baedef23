#include "pbx/registration_events_standin.h"

#include "db/schema/tables.h"

std::vector<str> registration_log_lines;
std::vector<registration_history_entry> registration_history;
std::vector<sent_registration_event> sent_registration_events;

void log_registration_event(int32_t, const str& text) { registration_log_lines.push_back(text); }

void add_registration_history(int32_t account, uint64_t time_ms, bool registered,
                              const str& user_agent, const str& address, const str& contact,
                              int32_t remaining) {
  registration_history.push_back(
      {account, time_ms, registered, user_agent, address, contact, remaining});
}

resultset get_user_push_contacts(int32_t account) {
  return registrations.select2("tuser", str::str_int(account), "event", str());
}

void send_to_registration(int32_t domain, int32_t registration, const str& event,
                          const str& content_type, const str& body) {
  sent_registration_events.push_back({domain, registration, event, content_type, body});
}
