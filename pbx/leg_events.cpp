// Leg hang-up and end of a played file, dispatched to the call object's
// kind in fixed orders.
#include "pbx/leg_events.h"

#include "bus/post_configuration.h"
#include "cti/csta_events_standin.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "pbx/acd_cobj_standin.h"
#include "pbx/alert_cobj_standin.h"
#include "pbx/attendant_cobj_standin.h"
#include "pbx/call_hangup.h"
#include "pbx/call_object.h"
#include "pbx/caller_cobj_standin.h"
#include "pbx/conference_cobj_standin.h"
#include "pbx/extcall_cobj_standin.h"
#include "pbx/hoot_cobj_standin.h"
#include "pbx/hunt_cobj_standin.h"
#include "pbx/ivrnode_cobj_standin.h"
#include "pbx/mailbox_cobj_standin.h"
#include "pbx/orbit_cobj_standin.h"
#include "pbx/srvflag_cobj_standin.h"
#include "pbx/starcode_cobj_standin.h"

namespace {

void log_not_found(const char* event, const str& call_id) {
  if (should_log(log_cat_sip, 8))
    log_add_message_global(log_cat_sip, 8, 0, str::format("%s: Call %s not found", fmt_cstring(event), fmt_str(call_id)),
                           empty_str);
}

// A monitoring leg that ends detaches itself from the leg it listened to;
// only "listen" ties are undone here.
void detach_listener(int32_t leg, const str& call_id) {
  int32_t listened = legs.get(leg, col_legs_listener).to_int();
  if (listened == 0 || !legs.get(leg, col_legs_tap).equals_cstring("listen") || !legs.row_exists(listened)) return;
  post_set_listener(legs.get(listened, col_legs_id), str(), call_id);
}

// Every call that listens to the ended leg ends with it.
void drop_listeners(int32_t leg) {
  for (int32_t listener : legs.select(col_legs_listener, str::str_int(leg))) {
    int32_t call = legs.get(listener, col_legs_ref).to_int();
    int32_t domain = cobj_domain(call);
    if (should_log(log_cat_general, 5) || (domain > 0 && should_log_domain(log_cat_general, 5, domain)))
      log_call(domain, log_cat_general, 5, str::format("Call %d: Drop listener", fmt_int(call)));
    hangup_call(call, 486, str("Busy Here"), false);
  }
}

void kind_hangup(int32_t call, const str& type, int32_t leg, int32_t primary) {
  if (type.equals_cstring("mailbox")) mailbox_cobj(call, 0).on_hangup();
  else if (type.equals_cstring("attendant")) attendant_cobj(call, 0).on_hangup(leg, primary);
  else if (type.equals_cstring("conference")) conference_cobj(call, 0).on_hangup();
  else if (type.equals_cstring("orbit")) orbit_cobj(call, 0).on_hangup();
  else if (type.equals_cstring("extcall")) extcall_cobj(call, 0).on_hangup(leg, primary);
  else if (type.equals_cstring("hoot")) hoot_cobj(call, 0).on_hangup(leg, primary);
  else if (type.equals_cstring("hunt")) hunt_cobj(call, 0).on_hangup(leg, primary);
  else if (type.equals_cstring("acd")) acd_cobj(call, 0).on_hangup(leg, primary);
  else if (type.equals_cstring("starcode")) starcode_cobj(call).on_hangup(leg, primary);
  else if (type.equals_cstring("caller")) caller_cobj(call, 0).on_hangup(leg, primary);
  else hangup_call(call, 486, str("Busy Here"), false);
}

void primary_audio_end(int32_t call, const str& type) {
  if (type.equals_cstring("mailbox")) mailbox_cobj(call, 0).on_audio_end();
  else if (type.equals_cstring("attendant")) attendant_cobj(call, 0).on_audio_end();
  else if (type.equals_cstring("hunt")) hunt_cobj(call, 0).on_audio_end();
  else if (type.equals_cstring("hoot")) hoot_cobj(call, 0).on_audio_end();
  else if (type.equals_cstring("acd")) acd_cobj(call, 0).on_audio_end();
  else if (type.equals_cstring("conference")) conference_cobj(call, 0).on_audio_end();
  else if (type.equals_cstring("orbit")) orbit_cobj(call, 0).on_audio_end();
  else if (type.equals_cstring("starcode")) starcode_cobj(call).on_audio_end();
  else if (type.equals_cstring("extcall")) extcall_cobj(call, 0).on_audio_end();
  else if (type.equals_cstring("srvflag")) srvflag_cobj(call, 0).on_audio_end();
  else if (type.equals_cstring("ivrnode")) ivrnode_cobj(call, 0).on_audio_end();
  else if (type.equals_cstring("alert")) alert_cobj(call, 0).on_audio_end();
  else if (type.equals_cstring("caller")) caller_cobj(call, 0).on_audio_end();
}

void other_leg_audio_end(int32_t call, const str& type, int32_t leg, const str& call_id) {
  if (type.equals_cstring("attendant")) attendant_cobj(call, 0).on_other_leg_audio_end(call_id);
  else if (type.equals_cstring("hunt")) hunt_cobj(call, 0).on_other_leg_audio_end(call_id);
  else if (type.equals_cstring("acd")) acd_cobj(call, 0).on_other_leg_audio_end(call_id);
  else if (type.equals_cstring("hoot")) hoot_cobj(call, 0).on_other_leg_audio_end(leg);
}

}  // namespace

void on_leg_hangup(const hangup_request& request) {
  int32_t leg = request.call_id.empty() ? 0 : legs.find(col_legs_id, request.call_id);
  if (leg == 0 && !request.call_id.empty()) leg = legs.find(col_legs_cid, request.call_id);
  if (leg == 0) {
    log_not_found("Hangup", request.call_id);
    return;
  }
  detach_listener(leg, request.call_id);
  int32_t call = legs.get(leg, col_legs_ref).to_int();
  int32_t primary = cobjs.get(call, col_cobjs_leg).to_int();
  drop_listeners(leg);
  // A leg the call control hung up itself is "terminated": its kind has
  // already had its say. A leg whose call object is gone has no kind.
  if (!legs.get(leg, col_legs_state).equals_cstring("terminated") && cobj_exists(call))
    kind_hangup(call, cobjs.get(call, col_cobjs_type), leg, primary);
  remove_leg(call, leg, request.reason, request.vq_report);
}

void on_leg_end_of_file(const eof_request& request) {
  int32_t leg = request.call_id.empty() ? 0 : legs.find(col_legs_id, request.call_id);
  if (leg == 0) {
    log_not_found("EOF", request.call_id);
    return;
  }
  int32_t call = legs.get(leg, col_legs_ref).to_int();
  int32_t primary = cobjs.get(call, col_cobjs_leg).to_int();
  str type = cobjs.get(call, col_cobjs_type);
  if (leg == primary) primary_audio_end(call, type);
  else other_leg_audio_end(call, type, leg, request.call_id);
  csta_send_stop_event(call);
}
