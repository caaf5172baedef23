#include "pbx/registration_events_standin.h"

#include "db/accounts/account_settings.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"

void (*registration_log_observer)(int32_t account, const str& text) = nullptr;
void (*registration_event_observer)(const sent_registration_event& event) = nullptr;

void log_registration_event(int32_t account, const str& text) {
  if (registration_log_observer) registration_log_observer(account, text);
}

resultset get_user_push_contacts(int32_t account) {
  return registrations.select2("tuser", str::str_int(account), "event", str());
}

void get_user_push_contacts(resultset_triple& out, int32_t account) {
  out.registrations = get_user_push_contacts(account);
  out.teams = get_account_setting(account, col_extensions_euse).equals_cstring("teams") ? resultset::resultset_one(account)
                                                                                        : resultset();
  out.push = account == 0 ? resultset() : fcmregs.select(col_fcmregs_user, str::str_int(account));
}

void send_to_registration(int32_t domain, int32_t registration, const str& event,
                          const str& content_type, const str& body) {
  if (registration_event_observer) registration_event_observer({domain, registration, event, content_type, body});
}
