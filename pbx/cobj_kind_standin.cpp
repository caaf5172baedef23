#include "pbx/cobj_kind_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "pbx/call_hangup.h"
#include "pbx/attendant_cobj_standin.h"
#include "pbx/call_object.h"
#include "pbx/soap/dialog_state.h"

void (*cobj_kind_observer)(const char* handler, int32_t cobj, const str& arguments) = nullptr;

void report_kind_handler(const char* handler, int32_t cobj, const str& arguments) {
  if (cobj_kind_observer) cobj_kind_observer(handler, cobj, arguments);
}

void hang_up_unavailable_kind(int32_t cobj, const char* kind) {
  int32_t domain = cobj_domain(cobj);
  if (should_log(log_cat_app, 5) || (domain > 0 && should_log_domain(log_cat_app, 5, domain)))
    log_call(domain, log_cat_app, 5,
             str::format("Call %d: Kind %s is not available, hanging up", fmt_int(cobj), fmt_cstring(kind)));
  hangup_call(cobj, 486, str("Busy Here"), false);
}

int32_t kind_view_leg(int32_t cobj, int32_t leg) {
  return leg != 0 ? leg : cobjs.get(cobj, col_cobjs_leg).to_int();
}

namespace {

// Legs of the call other than the two given whose state is not terminated.
bool other_live_leg(int32_t cobj, int32_t leg, int32_t primary_leg) {
  for (int32_t other : legs.select(col_legs_ref, str::str_int(cobj))) {
    if (other == leg || other == primary_leg) continue;
    if (!legs.get(other, col_legs_state).equals_cstring("terminated")) return true;
  }
  return false;
}

}  // namespace

void plain_ringback(int32_t cobj) {
  int32_t primary = cobjs.get(cobj, col_cobjs_leg).to_int();
  str port = legs.get(primary, col_legs_id);
  if (primary == 0 || port.empty()) return;
  int32_t code = ringing_response_code(primary);
  post_dialog_state_set(primary, port, str("$t/ringback.wav"), true, false, false, str(), code,
                        str(code == 180 ? "Ringing" : "Session Progress"), false, str());
}

void plain_failure(int32_t cobj, int32_t failed_leg, int32_t code, const str& reason) {
  int32_t primary = cobjs.get(cobj, col_cobjs_leg).to_int();
  if (!other_live_leg(cobj, failed_leg, primary)) hangup_call(cobj, code, reason, false);
}

void plain_leg_end(int32_t cobj, int32_t leg, int32_t primary_leg) {
  if (leg == primary_leg || !other_live_leg(cobj, leg, primary_leg)) hangup_call(cobj, 486, str("Busy Here"), false);
}
