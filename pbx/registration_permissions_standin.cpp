#include "pbx/registration_permissions.h"

#include "db/accounts/permissions.h"
#include "db/schema/tables.h"

// The permission "blf" or "pickup" alone decides, without the ACD and hunt
// group memberships.
bool may_watch_account(int32_t watched, int32_t watcher) {
  return account_has_permission_to(watcher, watched, str("blf")) ||
         account_has_permission_to(watcher, watched, str("pickup"));
}

web_session extlog_session_for_registration(int32_t registration) {
  web_session session;
  session.set(str("ipadr"), registrations.get(registration, str("adr")));
  return session;
}
