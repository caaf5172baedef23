// Response handling of a call's legs.
#include "pbx/call_responses.h"

#include "bus/post_in_dialog.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "foundation/name_addr.h"
#include "pbx/acd_cobj_standin.h"
#include "pbx/attendant_cobj_standin.h"
#include "pbx/attendant_services_standin.h"
#include "pbx/call_charging.h"
#include "pbx/call_hangup.h"
#include "pbx/call_object.h"
#include "pbx/call_recording.h"
#include "pbx/caller_cobj_standin.h"
#include "pbx/cobj_timeouts.h"
#include "pbx/extcall_cobj_standin.h"
#include "pbx/hoot_cobj_standin.h"
#include "pbx/hunt_cobj_standin.h"
#include "pbx/ivrnode_cobj_standin.h"
#include "pbx/leg_state.h"
#include "pbx/presence_standin.h"
#include "pbx/ring_user.h"
#include "pbx/soap/dialog_state.h"
#include "pbx/soap/media.h"

void (*call_response_observer)(int32_t leg, const call_response& response) = nullptr;

namespace {

// Longest maximum call duration whose milliseconds fit the timer's delay.
constexpr int32_t max_duration_s = 4000000;

enum class kind_id { other, attendant, extcall, hunt, acd, hoot, ivrnode, caller };

kind_id kind_of(const str& type) {
  static const struct {
    const char* name;
    kind_id id;
  } names[] = {{"attendant", kind_id::attendant}, {"extcall", kind_id::extcall}, {"hunt", kind_id::hunt},
               {"acd", kind_id::acd},             {"hoot", kind_id::hoot},       {"ivrnode", kind_id::ivrnode},
               {"caller", kind_id::caller}};
  for (const auto& n : names)
    if (type.equals_cstring(n.name)) return n.id;
  return kind_id::other;
}

// The call the leg belongs to and what every stage needs of it.
struct response_call {
  int32_t cobj = 0;
  int32_t leg = 0;      // L, the leg that received the response
  int32_t primary = 0;  // P
  str primary_port;     // P's port, empty without P
  kind_id kind = kind_id::other;
  int32_t domain = 0;
};

void stop_music_on_hold(const str& port) { post_set_mohfile(port, str(), str(), 0, -512); }

int32_t leg_extension(int32_t leg) { return legs.get(leg, col_legs_ext).to_int(); }

void arm_max_duration(const response_call& rc) {
  int32_t x = leg_extension(rc.primary);
  if (x <= 0) return;
  str limit = users.get(x, col_users_max_call_duration);
  if (limit.empty()) return;
  int32_t seconds = limit.to_int();
  if (seconds <= 0) return;
  if (seconds > max_duration_s) seconds = max_duration_s;
  cobj_set_timeout(static_cast<uint32_t>(rc.cobj), static_cast<uint32_t>(seconds) * 1000u, str("max_call_duration"),
                   str(), false);
}

bool hotel_room_not_recorded(int32_t leg, int32_t domain) {
  int32_t x = leg_extension(leg);
  if (x <= 0 || !users.get(x, col_users_type).equals_cstring("extensions")) return false;
  if (!extensions.get(users.get(x, col_users_id).to_int(), col_extensions_euse).equals_cstring("hotel")) return false;
  return !domains.get(domain, col_domains_roomrec).equals_cstring("true");
}

// Recording of an answered call between the system's own phones.
void record_internal_call(const response_call& rc) {
  if (hotel_room_not_recorded(rc.primary, rc.domain) || hotel_room_not_recorded(rc.leg, rc.domain)) return;
  int32_t p = leg_extension(rc.primary);
  if (p > 0 && should_record_call(p, col_domains_rec_internal, rc.domain, col_domains_rec_internal))
    start_call_recording(rc.cobj, rc.primary, p, str("o"), p, true);
  int32_t l = leg_extension(rc.leg);
  if (l > 0 && should_record_call(l, col_domains_rec_extension, rc.domain, col_domains_rec_extension))
    start_call_recording(rc.cobj, rc.leg, l, str("i"), l, true);
}

// Recording of an answered call to or from outside.
void record_external_call(const response_call& rc) {
  int32_t x = leg_extension(rc.primary);
  if (x > 0) {
    if (cobjs.get(rc.cobj, col_cobjs_priority).equals_cstring("911")) {
      if (should_record_call(x, col_domains_rec_911, rc.domain, col_domains_rec_911))
        start_call_recording(rc.cobj, rc.primary, x, str("o"), x, true);
    } else if (should_record_call(x, col_domains_rec_external, rc.domain, col_domains_rec_external)) {
      start_call_recording(rc.cobj, rc.leg, x, str("o"), x, true);
    }
  }
  int32_t y = leg_extension(rc.leg);
  if (y > 0 && should_record_call(y, col_domains_rec_external, rc.domain, col_domains_rec_external))
    start_call_recording(rc.cobj, rc.leg, y, str("i"), y, true);
}

void on_ringing(const response_call& rc, const call_response& e) {
  if (legs.get(rc.leg, col_legs_ring).empty()) legs.set(rc.leg, col_legs_ring, call_time_now(), true, true);
  cobj_cancel_timeout(static_cast<uint32_t>(rc.cobj), str("request-timeout"));
  notify_leg_state(rc.leg, str("alerting"));
  if (rc.kind != kind_id::acd && rc.kind != kind_id::caller && rc.kind != kind_id::hoot && !rc.primary_port.empty())
    stop_music_on_hold(rc.primary_port);
  switch (rc.kind) {
    case kind_id::attendant: attendant_cobj(rc.cobj, 0).on_ringing(e); break;
    case kind_id::extcall: extcall_cobj(rc.cobj, 0).on_ringing(e, e.has_sdp, e.early_media); break;
    case kind_id::hunt: hunt_cobj(rc.cobj, 0).on_ringing(e); break;
    case kind_id::acd: acd_cobj(rc.cobj, 0).on_ringing(e); break;
    case kind_id::hoot: hoot_cobj(rc.cobj, 0).on_ringing(e); break;
    case kind_id::ivrnode: ivrnode_cobj(rc.cobj, 0).on_ringing(); break;
    case kind_id::caller: break;
    case kind_id::other: {
      // The caller hears ring-back with 180 or 183 as the ring180 setting asks.
      int32_t code = ringing_response_code(rc.primary);
      post_dialog_state_set(rc.primary, rc.primary_port, str("$t/ringback.wav"), true, false, false, str(), code,
                            str(code == 180 ? "Ringing" : "Session Progress"), false, str());
      break;
    }
  }
}

// The answer ends the legs still ringing and connects the caller with the
// answering leg. After a pickup (the answer made up by
// drop_call_after_connect) the leg is already connected with the leg it
// joined, and a call of any kind but hunt group and ACD has already become
// a two-party call whose other legs were ended with 486, its former caller
// kept: nothing is ended or connected again. A hunt group's members still
// ringing end, the joined pair stays.
void end_ringing_legs(const response_call& rc, const call_response& e) {
  if (e.joined_leg == 0) cancel_ringing_legs(rc.cobj, rc.primary, rc.primary_port, rc.leg, e.port);
  else if (rc.kind == kind_id::hunt)
    cancel_ringing_legs(rc.cobj, rc.primary, rc.primary_port, rc.leg, e.port, e.joined_leg);
}

void on_answer(const response_call& rc, const call_response& e) {
  if (legs.get(rc.leg, col_legs_connect).empty()) legs.set(rc.leg, col_legs_connect, call_time_now(), true, true);
  if (!e.contact.empty()) {
    name_addr contact(e.contact);
    ::uri& u = contact.get_uri();
    str host = u.get_host();
    str scheme = u.get_scheme();
    // A made-up answer may carry the leg's stored source instead of a contact.
    if (!host.empty() && (scheme.equals_nocase_cstring("sip") || scheme.equals_nocase_cstring("sips")))
      legs.set(rc.leg, col_legs_source,
               str::format("%s:%s:%s", fmt_cstring(legs.get(rc.leg, col_legs_sec).equals_cstring("true") ? "tls" : "udp"),
                           fmt_str(host), fmt_str(u.get_port())),
               false, false);
  }
  if (!rc.primary_port.empty() && rc.kind != kind_id::acd) stop_music_on_hold(rc.primary_port);
  cobj_cancel_timeout(static_cast<uint32_t>(rc.cobj), str("request-timeout"));
  cobjs.set(rc.cobj, col_cobjs_sc, str("200"), true, true);
  switch (rc.kind) {
    case kind_id::hoot: hoot_cobj(rc.cobj, 0).on_connect(e); break;
    case kind_id::attendant:
      if (attendant_cobj(rc.cobj, 0).on_connect(e, e.flag)) {
        end_ringing_legs(rc, e);
        arm_max_duration(rc);
        record_internal_call(rc);
      }
      break;
    case kind_id::extcall:
      extcall_cobj(rc.cobj, 0).on_connect(e);
      end_ringing_legs(rc, e);
      arm_max_duration(rc);
      record_external_call(rc);
      break;
    case kind_id::hunt:
      if (hunt_cobj(rc.cobj, 0).on_connect(e, e.flag)) {
        end_ringing_legs(rc, e);
        int32_t owner = cobjs.get(rc.cobj, col_cobjs_iu).to_int();
        int32_t member = cobjs.get(rc.cobj, col_cobjs_ia).to_int();
        if (owner != 0) {
          if (should_record_call(owner, str("rec"), rc.domain, col_domains_rec_hunt))
            start_call_recording(rc.cobj, rc.primary, owner, str("i"), member, true);
          mark_dialog_state_dirty(owner);
        }
      }
      break;
    case kind_id::acd: acd_cobj(rc.cobj, 0).on_connect(e, e.flag); break;
    case kind_id::caller: caller_cobj(rc.cobj, 0).on_connect(e); break;
    case kind_id::ivrnode: ivrnode_cobj(rc.cobj, 0).on_connect(); break;
    case kind_id::other:
      cobj_assign_user(rc.cobj, 0, cobjs.get(rc.cobj, col_cobjs_type), 0);
      end_ringing_legs(rc, e);
      break;
  }
  if (!cobj_exists(rc.cobj)) return;
  charge_tick(static_cast<uint32_t>(rc.cobj), static_cast<uint32_t>(cobjs.get(rc.cobj, col_cobjs_leg).to_int()),
              rc.primary_port, decimal::parse(legs.get(rc.leg, col_legs_cc)), true, true);
}

// Whether the call has no live leg left besides the caller's and the one
// that failed: a leg already hung up but not yet reported gone does not
// keep the caller waiting.
bool only_caller_and_failed_leg(const response_call& rc) {
  int32_t live = 0;
  for (int32_t l : legs.select(col_legs_ref, str::str_int(rc.cobj)))
    if (l == rc.leg || l == rc.primary || !legs.get(l, col_legs_state).equals_cstring("terminated")) ++live;
  return live < 3;
}

void on_failure(const response_call& rc, const call_response& e) {
  cobjs.set(rc.cobj, col_cobjs_sc, str::str_int(e.code), true, true);
  switch (rc.kind) {
    case kind_id::attendant: attendant_cobj(rc.cobj, 0).on_failure(e.code, e, e.contact, e.body); break;
    case kind_id::extcall: extcall_cobj(rc.cobj, 0).on_failure(e.code, e.reason, e, e.body); break;
    case kind_id::hunt: hunt_cobj(rc.cobj, 0).on_failure(e.code, e, e.contact, e.body); break;
    case kind_id::acd: acd_cobj(rc.cobj, 0).on_failure(e.code, e, e.contact, e.body); break;
    case kind_id::hoot: hoot_cobj(rc.cobj, 0).on_failure(e.code, e); break;
    case kind_id::ivrnode: ivrnode_cobj(rc.cobj, 0).on_failure(e.code, e, e.body); break;
    case kind_id::caller: caller_cobj(rc.cobj, 0).on_failure(e.code, e, e.contact, e.body); break;
    case kind_id::other:
      if (only_caller_and_failed_leg(rc)) hangup_call(rc.cobj, e.code, e.reason, false);
      break;
  }
  if (leg_exists(rc.leg)) hangup_leg(rc.cobj, rc.leg, 486, str("Busy Here"));
}

}  // namespace

void handle_call_response(const call_response& e) {
  response_call rc;
  rc.leg = e.port.empty() ? 0 : legs.find(col_legs_id, e.port);
  if (rc.leg == 0) return;
  if (call_response_observer) call_response_observer(rc.leg, e);
  if (legs.get(rc.leg, col_legs_state).equals_cstring("terminated")) return;
  rc.cobj = legs.get(rc.leg, col_legs_ref).to_int();
  if (!cobj_exists(rc.cobj)) return;
  rc.domain = cobj_domain(rc.cobj);
  if (!e.user_agent.empty() && legs.get(rc.leg, col_legs_ua).empty())
    legs.set(rc.leg, col_legs_ua, e.user_agent, true, true);
  // Transfer progress for the phone that asked for the transfer.
  int32_t transferor = legs.get(rc.leg, col_legs_refnot).to_int();
  if (transferor > 0 && leg_exists(transferor)) post_refer_notify(legs.get(transferor, col_legs_id), e.body);
  rc.primary = cobjs.get(rc.cobj, col_cobjs_leg).to_int();
  str type = cobjs.get(rc.cobj, col_cobjs_type);
  rc.kind = kind_of(type);
  if (rc.leg == rc.primary && rc.kind != kind_id::ivrnode) {
    log_call(rc.domain, log_cat_sip, 7, str("Received response for primary call"));
    return;
  }
  if (rc.primary != 0) rc.primary_port = legs.get(rc.primary, col_legs_id);
  // A final code once stored is never replaced.
  if (legs.get(rc.leg, col_legs_code).to_int() < 200)
    legs.set(rc.leg, col_legs_code, str::str_int(e.code), true, true);
  if (e.code >= 180 && e.code <= 199) on_ringing(rc, e);
  else if (e.code >= 200 && e.code <= 299) on_answer(rc, e);
  else if (e.code >= 300) on_failure(rc, e);
}
