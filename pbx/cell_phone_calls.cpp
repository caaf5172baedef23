#include "pbx/cell_phone_calls.h"

#include "db/accounts/account_kinds.h"
#include "db/accounts/account_settings.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/clock.h"
#include "pbx/call_routing.h"
#include "pbx/adrbook_standin.h"
#include "pbx/attendant_cobj_standin.h"
#include "pbx/presence_standin.h"
#include "pbx/leg_state.h"
#include "pbx/soap/dialog_state.h"
#include "pbx/starcode_cobj_standin.h"
#include "pbx/user_accessors.h"
#include "pbx/wakeup_elements_standin.h"

namespace {

// The cell phone calls its own extension, or an auto attendant that lets
// cell-phone callers into the menu.
bool calls_own_line(int32_t user, const account_ref& destination) {
  if (destination.user == user) return true;
  if (!account_is_attendant(destination.user)) return false;
  const int32_t row = users.get(destination.user, col_users_id).to_int();
  return attendants.get(row, col_attendants_att_vpa) != str("false");
}

void offer_menu(int32_t domain, int32_t user, int32_t cobj) {
  log_routing(domain, log_cat_app, 7, [&] {
    return str::format("Received call from cell phone of extension %s, play cell phone options",
                       fmt_str(user_address(user)));
  });
  cobj_assign_user(cobj, user, str("starcode"), 0);
  starcode_cobj menu(cobj);
  menu.process(domains.get(domain, col_domains_code_cm), true);
}

// The caller hears that the call will come back, in early state only.
void call_back(int32_t user, int32_t cobj, const name_addr& caller) {
  name_addr c = caller;
  add_wakeup_element(now_ms() + 10000, user, str("cell_callback"), c.get_uri().user_or_number(), str());
  const int32_t leg = cobjs.get(cobj, col_cobjs_leg).to_int();
  const str port = leg == 0 ? str() : legs.get(leg, col_legs_id);
  const int32_t code = ringing_response_code(leg);
  set_call_state(cobj, str("alerting"));
  post_dialog_state_set(leg, port, str("$a/ex_hangup.wav space10 $a/mb_callback_number.wav"), true, false, false,
                        str(), code, str(code == 180 ? "Ringing" : "Session Progress"), false, str());
}

}  // namespace

bool is_cell_phone_call(int32_t domain, int32_t user, int32_t trunk, const account_ref& destination) {
  if (user == 0 || trunk == 0 || !calls_own_line(user, destination)) return false;
  return get_account_setting(user, str("no_vpa")) != str("true") && !domains.get(domain, col_domains_code_cm).empty();
}

void route_cell_phone_call(int32_t domain, int32_t user, int32_t cobj, const name_addr& caller) {
  if (get_account_setting(user, str("cell_callback")) == str("true")) call_back(user, cobj, caller);
  else offer_menu(domain, user, cobj);
}
