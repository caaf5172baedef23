// Connect handling.
#include "pbx/call_connect.h"

#include "bus/post_media.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "pbx/attendant_services_standin.h"
#include "pbx/call_hangup.h"
#include "pbx/call_object.h"
#include "pbx/call_responses.h"
#include "pbx/cobj_timeouts.h"
#include "pbx/leg_state.h"
#include "pbx/presence_standin.h"
#include "pbx/soap/dialog_state.h"
#include "pbx/soap/media.h"

namespace {

void stop_music_on_hold(const str& port) { post_set_mohfile(port, str(), str(), 0, -512); }

void answer_dialog(const str& port) {
  post_dialog_state_set(legs.find(col_legs_id, port), port, str(), false, false, false, str(), 200, str("Ok"), false,
                        str());
}

// The far end's name-addr as the leg sees it.
str remote_party(int32_t leg) {
  return legs.get(leg, col_legs_inbound).equals_cstring("true") ? legs.get(leg, col_legs_from)
                                                                : legs.get(leg, col_legs_to);
}

}  // namespace

void connect_call_ports(const str& a, const str& b, bool answer) {
  stop_music_on_hold(b);
  stop_music_on_hold(a);
  if (answer) {
    answer_dialog(b);
    answer_dialog(a);
  }
  post_connect_calls(b, a);
}

void disconnect_other_legs(int32_t cobj, int32_t keep, int32_t code, const str& reason) {
  int32_t domain = cobj_domain(cobj);
  if (should_log(log_cat_app, 8) || (domain > 0 && should_log_domain(log_cat_app, 8, domain)))
    log_call(domain, log_cat_app, 8,
             str::format("Call %d: Disconnect all others except leg %d", fmt_int(cobj), fmt_int(keep)));
  int32_t primary = cobjs.get(cobj, col_cobjs_leg).to_int();
  for (int32_t l : legs.select(col_legs_ref, str::str_int(cobj))) {
    if (l == primary || l == keep || legs.get(l, col_legs_teamshold).equals_cstring("true")) continue;
    hangup_leg(cobj, l, code, reason);
  }
}

void drop_call_after_connect(int32_t cobj, int32_t joining, int32_t k) {
  if (!cobj_exists(cobj) || !leg_exists(joining) || !leg_exists(k)) return;
  str j_port = legs.get(joining, col_legs_id);
  str k_port = legs.get(k, col_legs_id);
  int32_t former = legs.get(joining, col_legs_ref).to_int();
  int32_t extension = legs.get(k, col_legs_ext).to_int();
  str kind = cobjs.get(cobj, col_cobjs_type);
  if (!kind.equals_cstring("hunt") && !kind.equals_cstring("acd")) {
    cancel_cobj_timeouts(static_cast<uint32_t>(cobj), false);
    disconnect_other_legs(cobj, k, 486, str("Busy Here"));
    reset_cobj_to_attendant(cobj, k);
  }
  legs.set(joining, col_legs_ref, str::str_int(cobj), true, true);
  post_dialog_cid_set(j_port, remote_party(k));
  post_dialog_cid_set(k_port, remote_party(joining));
  connect_call_ports(k_port, j_port, true);
  notify_leg_state(k, str("connected"));
  call_response answer;
  answer.port = j_port;
  answer.code = 200;
  answer.contact = legs.get(joining, col_legs_source);
  answer.joined_leg = k;
  handle_call_response(answer);
  // A leg that already belonged to this call has no former call to end.
  if (former == cobj || !cobj_exists(former)) return;
  int32_t former_domain = cobj_domain(former);
  if (should_log(log_cat_general, 7) || (former_domain > 0 && should_log_domain(log_cat_general, 7, former_domain)))
    log_call(former_domain, log_cat_general, 7,
             str::format("Call %d: Drop call after successful connect", fmt_int(former)));
  hangup_call(former, 486, str("Busy Here"), false);
  if (extension > 0) mark_dialog_state_dirty(extension);
}
