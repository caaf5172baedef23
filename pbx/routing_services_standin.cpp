#include "pbx/routing_services_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/call_control_standin.h"
#include "pbx/call_hangup.h"
#include "pbx/emergency_calls.h"
#include "pbx/soap/dialog_state.h"
#include "web/phone_number_standin.h"

bool is_emergency_number(int32_t domain, const str& number) {
  int32_t index = -1;
  return !number.empty() && find_emergency_number(domain, clean_phone_number(domain, number), index);
}

str caller_language(int32_t domain, const str&) { return domains.get(domain, col_domains_lang_audio); }

void replace_call_leg(int32_t replaced, int32_t new_leg, bool) {
  const str target = legs.get(replaced, col_legs_ref), former = legs.get(new_leg, col_legs_ref);
  if (target.empty() || target == former) return;
  legs.set(new_leg, col_legs_ref, target, true, true);
  hangup_call(former.to_int(), 486, "Busy Here", false);
  const str port = legs.get(new_leg, col_legs_id);
  post_dialog_state_set(new_leg, port, str(), false, false, false, str(), 200, "Ok", false, str());
  call_response ok;
  ok.port = port;
  ok.code = 200;
  ok.reason = "Ok";
  handle_call_response(ok);
}
