#include "pbx/attendant_cobj_standin.h"

#include "bus/setting_numbers.h"
#include "db/resultset.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/log.h"
#include "foundation/name_addr.h"
#include "pbx/call_expiry.h"
#include "pbx/call_hangup.h"
#include "pbx/call_object.h"
#include "pbx/cobj_kind_standin.h"
#include "pbx/registration_events_standin.h"
#include "pbx/ring_user.h"
#include "pbx/user_contacts.h"

attendant_cobj::attendant_cobj(int32_t cobj, int32_t leg) : cobj_(cobj), leg_(kind_view_leg(cobj, leg)) {}

void attendant_cobj::incoming_call(int32_t extension, bool flag, int32_t alias) {
  report_kind_handler("attendant incoming_call", cobj_,
                      str::format("%d %d %d", fmt_int(extension), fmt_bool(flag), fmt_int(alias)));
  if (extension == 0) {
    hang_up_unavailable_kind(cobj_, "attendant");
    return;
  }
  const user_contacts reach = get_user_push_contacts(static_cast<uint32_t>(extension));
  resultset_triple contacts{reach.regs, reach.teams, reach.tokens};
  bool secure = legs.get(leg_, col_legs_sec).equals_cstring("true");
  resultset rung = ring_user(contacts, cobj_, leg_, name_addr(cobjs.get(cobj_, col_cobjs_from)),
                             name_addr(cobjs.get(cobj_, col_cobjs_to)), extension, secure, false);
  if (!rung.empty()) return;
  int32_t domain = cobj_domain(cobj_);
  if (should_log(log_cat_app, 5) || (domain > 0 && should_log_domain(log_cat_app, 5, domain)))
    log_call(domain, log_cat_app, 5, str::format("Call %d: Extension %d has no contact to ring", fmt_int(cobj_),
                                                 fmt_int(extension)));
  hangup_call(cobj_, 480, str("Temporarily Unavailable"), false);
}

void attendant_cobj::on_ringing(const call_response& response) {
  report_kind_handler("attendant on_ringing", cobj_, response.port);
  plain_ringback(cobj_);
}

bool attendant_cobj::on_connect(const call_response& response, bool internal) {
  report_kind_handler("attendant on_connect", cobj_, str::format("%s %d", fmt_str(response.port), fmt_bool(internal)));
  return true;
}

void attendant_cobj::on_failure(int32_t code, const call_response& response, const str& /*contact*/,
                                const str& /*status_line*/) {
  report_kind_handler("attendant on_failure", cobj_, str::format("%d %s", fmt_int(code), fmt_str(response.port)));
  int32_t failed = response.port.empty() ? 0 : legs.find(col_legs_id, response.port);
  plain_failure(cobj_, failed, code, response.reason);
}

void attendant_cobj::on_hangup(int32_t leg, int32_t primary_leg) {
  report_kind_handler("attendant on_hangup", cobj_, str::format("%d %d", fmt_int(leg), fmt_int(primary_leg)));
  plain_leg_end(cobj_, leg, primary_leg);
}

void attendant_cobj::on_audio_end() { report_kind_handler("attendant on_audio_end", cobj_, str()); }

void attendant_cobj::on_other_leg_audio_end(const str& call_id) {
  report_kind_handler("attendant on_other_leg_audio_end", cobj_, call_id);
}

int32_t ringing_response_code(int32_t leg) {
  int32_t trunk = legs.get(leg, col_legs_trunk).to_int();
  str setting = trunk != 0 ? trunks.get(trunk, col_trunks_ring180) : ctrl_read_registry(reg_ring180);
  return setting.equals_cstring("true") ? 180 : 183;
}

// Entry points of dialling: nothing happens yet.
void attendant_cobj::call_extension(const str&) {}
void attendant_cobj::call_cell(const str&) {}

void attendant_cobj::on_timeout(const str& type, const str& arg) {
  report_kind_handler("attendant on_timeout", cobj_, str::format("%s %s", fmt_str(type), fmt_str(arg)));
}

bool attendant_cobj::on_hold(bool primary) {
  report_kind_handler("attendant on_hold", cobj_, str(primary ? "primary" : "other"));
  if (cobjs.get(cobj_, col_cobjs_state).equals_cstring("connected")) return true;
  // The plain calls this stand-in rings leave the call's own state alone:
  // an answered leg tells that the call is connected.
  for (int32_t l : legs.select(col_legs_ref, str::str_int(cobj_)))
    if (is_connected_state(legs.get(l, col_legs_state))) return true;
  return false;
}
