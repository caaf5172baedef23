#include "pbx/call_takeover.h"

#include "db/accounts/permissions.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/call_hangup.h"
#include "pbx/call_object.h"
#include "pbx/call_responses.h"
#include "pbx/group_membership_standin.h"
#include "pbx/routing_log.h"
#include "pbx/soap/dialog_state.h"
#include "pbx/user_accessors.h"

namespace {

int32_t call_of(int32_t leg) { return legs.get(leg, col_legs_ref).to_int(); }

}  // namespace

int32_t find_replaced_leg(int32_t domain, const str& call_id) {
  if (call_id.empty()) return 0;
  for (int32_t leg : legs.select(col_legs_cid, call_id))
    if (cobj_domain(call_of(leg)) == domain) return leg;
  for (int32_t cobj : cobjs.select(col_cobjs_id, call_id)) {
    if (cobj_domain(cobj) != domain) continue;
    for (int32_t leg : legs.select(col_legs_ref, str::str_int(cobj)))
      if (legs.get(leg, col_legs_inbound) != str("true")) return leg;
  }
  return 0;
}

void take_over_replaced_call(int32_t replaced, int32_t new_leg) {
  const int32_t target = call_of(replaced), former = call_of(new_leg);
  if (target == 0 || target == former) return;
  legs.set(new_leg, col_legs_ref, str::str_int(target), true, true);
  hangup_call(former, 486, str("Busy Here"), false);
  const str port = legs.get(new_leg, col_legs_id);
  post_dialog_state_set(new_leg, port, str(), false, false, false, str(), 200, "Ok", false, str());
  call_response answer;
  answer.port = port;
  answer.code = 200;
  answer.flag = true;
  handle_call_response(answer);
}

bool acd_connect_permitted(int32_t leg, int32_t target) {
  const int32_t own = call_of(leg), other = call_of(target);
  if (!cobj_exists(own) || !cobj_exists(other)) return false;
  const int32_t domain = cobj_domain(own);
  if (domain != cobj_domain(other)) return false;
  // The call connected into is the one whose agents are protected.
  if (cobjs.get(other, col_cobjs_type) != str("acd")) return true;
  const int32_t agent = legs.get(target, col_legs_ext).to_int();
  const int32_t acd = cobjs.get(other, col_cobjs_iu).to_int();
  if (acd == 0 || !users.get(acd, col_users_type).equals_cstring("acds")) return false;
  if (agent != 0 && (acd_is_agent(agent, acd) || account_has_permission_to(agent, acd, str("acd")))) return true;
  log_routing(domain, log_cat_app, 4, [&] {
    return str::format("ACD %s: Missing permission for %s to connect to call", fmt_str(user_name(acd)),
                       fmt_str(user_name(agent)));
  });
  return false;
}
