#include "pbx/registration_permissions.h"

#include "db/accounts/permissions.h"
#include "db/accounts/registrations.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/group_membership_standin.h"

namespace {

// The group's own people, whatever the permissions say.
bool belongs_to_group(int32_t group, int32_t member) {
  const str type = users.get(group, col_users_type);
  if (type.equals_cstring("acds")) return acd_is_agent(member, group);
  if (type.equals_cstring("hunts")) return hunt_has_member(member, group);
  return false;
}

web_session session_with_address(const str& address) {
  web_session session;
  session.set(str("ipadr"), address);
  return session;
}

}  // namespace

bool may_watch_account(int32_t watched, int32_t watcher) {
  if (belongs_to_group(watched, watcher)) return true;
  return account_has_permission_to(watcher, watched, str("blf")) ||
         account_has_permission_to(watcher, watched, str("pickup"));
}

bool may_pickup_account(int32_t target, int32_t picker) {
  if (belongs_to_group(target, picker)) return true;
  return account_has_permission_to(picker, target, str("pickup"));
}

web_session extlog_session_for_leg(int32_t leg) { return session_with_address(legs.get(leg, col_legs_source)); }

web_session extlog_session_for_registration(int32_t registration) {
  return session_with_address(registrations.get(registration, col_registrations_adr));
}

void delete_registration_by_callid(const str& call_id) {
  // Rows whose Call-ID cell is empty must not be taken for an empty name.
  if (call_id.empty()) return;
  const int32_t reg = registrations.find(col_registrations_callid, call_id);
  if (reg != 0) delete_registration(reg);
}
