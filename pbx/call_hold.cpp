#include "pbx/call_hold.h"

#include "bus/post_media.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/music_on_hold.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/time_text.h"
#include "pbx/acd_cobj_standin.h"
#include "pbx/attendant_cobj_standin.h"
#include "pbx/attendant_services_standin.h"
#include "pbx/billing_standin.h"
#include "pbx/call_connect.h"
#include "pbx/call_lookup.h"
#include "pbx/call_object.h"
#include "pbx/caller_cobj_standin.h"
#include "pbx/extcall_cobj_standin.h"
#include "pbx/hoot_cobj_standin.h"
#include "pbx/hunt_cobj_standin.h"
#include "pbx/leg_state.h"
#include "pbx/presence_standin.h"
#include "pbx/soap/dialog_state.h"
#include "pbx/soap/media.h"
#include "pbx/starcode_cobj_standin.h"

namespace {

// Whether the kind carries the hold out (music and media cut, or the
// reconnection on resume).
bool kind_takes_hold(int32_t cobj, const str& kind, bool primary, bool hold) {
  if (kind.equals_cstring("acd")) return acd_cobj(cobj, 0).on_hold(primary, hold);
  if (kind.equals_cstring("hunt")) return hunt_cobj(cobj, 0).on_hold(primary);
  if (kind.equals_cstring("hoot")) return hoot_cobj(cobj, 0).on_hold(primary);
  if (kind.equals_cstring("attendant")) return attendant_cobj(cobj, 0).on_hold(primary);
  if (kind.equals_cstring("extcall")) return extcall_cobj(cobj, 0).on_hold(primary);
  if (kind.equals_cstring("caller")) return caller_cobj(cobj, 0).on_hold(primary);
  if (kind.equals_cstring("starcode")) return starcode_cobj(cobj, 0).on_hold(primary);
  return false;
}

void moh_source_of(int32_t cobj, const str& kind, int32_t holding_leg, str& source, str& seek, int32_t& volume,
                   int32_t& row_id) {
  int32_t domain = cobj_domain(cobj);
  if (kind.equals_cstring("acd")) acd_cobj(cobj, 0).get_moh_source(source, seek, volume, row_id);
  else if (kind.equals_cstring("hunt")) hunt_cobj(cobj, 0).get_moh_source(source, seek, volume, row_id);
  else if (kind.equals_cstring("attendant")) attendant_moh_source(holding_leg, domain, source, seek, volume, row_id);
  else if (kind.equals_cstring("extcall")) owner_moh_source(holding_leg, domain, source, seek, volume, row_id);
  else get_moh_source(domain, source, seek, volume, row_id);
}

str party_identity(int32_t leg) {
  return legs.get(leg, col_legs_inbound).equals_cstring("true") ? legs.get(leg, col_legs_from)
                                                                  : legs.get(leg, col_legs_to);
}

// A Teams transfer kept the leg on hold; its resume ends the legs the
// transfer was ringing and joins the two parties again.
void end_teams_transfer(int32_t leg, const str& call_id) {
  legs.set(leg, col_legs_teamshold, str("false"), true, true);
  int32_t cobj = legs.get(leg, col_legs_ref).to_int();
  disconnect_other_legs(cobj, leg, 486, str("Busy Here"));
  int32_t other = find_active_leg(cobj, leg);
  if (other == 0) return;
  str other_id = legs.get(other, col_legs_id);
  post_dialog_cid_set(call_id, party_identity(other));
  post_dialog_cid_set(other_id, party_identity(leg));
  connect_call_ports(call_id, other_id, true);
}

str time_text(uint64_t ms) {
  return str::format("%d.%03d", fmt_int64(static_cast<int64_t>(ms / 1000)), fmt_int(static_cast<int>(ms % 1000)));
}

}  // namespace

bool is_hold_direction(const str& d) {
  return d.equals_cstring("recvonly") || d.equals_cstring("sendonly") || d.equals_cstring("inactive");
}

void hold_call(const hold_request& request) {
  int32_t leg = request.call_id.empty() ? 0 : legs.find(col_legs_id, request.call_id);
  if (leg == 0) {
    if (should_log(log_cat_sip, 1))
      log_add_message_global(log_cat_sip, 1, 0, str::format("Hold: Call %s not found", fmt_str(request.call_id)),
                             empty_str);
    return;
  }
  bool hold = is_hold_direction(request.direction);
  str trunk = legs.get(leg, col_legs_trunk);
  int32_t trunk_id = trunk.to_int();
  if (trunk_id != 0 && trunks.row_exists(trunk_id) && trunks.get(trunk_id, col_trunks_teams).equals_cstring("true") &&
      !hold && legs.get(leg, col_legs_teamshold).equals_cstring("true"))
    end_teams_transfer(leg, request.call_id);
  if (!trunk.empty()) {
    if (hold) {
      int32_t domain = trunk_id != 0 ? trunks.get(trunk_id, col_trunks_domain).to_int() : 0;
      log_call(domain, log_cat_app, 6, str("Ignore call hold from trunk"));
    }
    return;
  }
  int32_t cobj = legs.get(leg, col_legs_ref).to_int();
  if (hold) {
    notify_leg_state(leg, str("holding"));
    // A second hold without resume keeps the first start, so the time on
    // hold counts from when the call was first put on hold.
    if (cobjs.get(cobj, col_cobjs_hs).empty()) cobjs.set(cobj, col_cobjs_hs, time_text(now_ms()), true, true);
  } else {
    notify_leg_state(leg, str("connected"));
    str hs = cobjs.get(cobj, col_cobjs_hs);
    if (!hs.empty()) {
      uint64_t now = now_ms();
      uint64_t since = parse_time_ms(hs);
      int64_t held = now > since ? static_cast<int64_t>(now - since) : 0;
      int64_t dh = cobjs.get(cobj, col_cobjs_dh).to_int64() + held;
      cobjs.set(cobj, col_cobjs_dh, str::str_int64(dh), false, false);
      cobjs.set(cobj, col_cobjs_hs, str(), true, true);
    }
  }
  str kind = cobjs.get(cobj, col_cobjs_type);
  bool primary = cobj_primary_leg(cobj) == leg;
  if (!kind_takes_hold(cobj, kind, primary, hold)) return;
  int32_t other = find_active_leg(cobj, leg);
  if (other != 0) {
    str other_id = legs.get(other, col_legs_id);
    if (!hold) {
      notify_leg_state(other, str("connected"));
      connect_call_ports(other_id, request.call_id, true);
      legs.set(other, col_legs_moh, str(), true, true);
    } else {
      notify_leg_state(other, str("onhold"));
      str source, seek;
      int32_t volume = 100, row_id = 0;
      moh_source_of(cobj, kind, leg, source, seek, volume, row_id);
      post_set_mohfile(other_id, source, seek, static_cast<int32_t>(int64_t{volume} * 65536 / 100), 4);
      legs.set(other, col_legs_moh, str::str_int(row_id), true, true);
      post_clear_rtp_dest(request.call_id);
      post_clear_rtp_dest(other_id);
    }
  }
  int32_t ext = legs.get(leg, col_legs_ext).to_int();
  if (ext != 0) mark_dialog_state_dirty(ext);
  if (other != 0) {
    int32_t other_ext = legs.get(other, col_legs_ext).to_int();
    if (other_ext != 0) mark_dialog_state_dirty(other_ext);
  }
}
