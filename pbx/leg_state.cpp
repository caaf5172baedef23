// Leg creation and call and leg state notification.
#include "pbx/leg_state.h"

#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/call_object.h"
#include "pbx/crm_notify.h"
#include "foundation/log.h"
#include "pbx/presence_standin.h"
#include "scripting/call_events_standin.h"
#include "system/resource_usage_standin.h"

std::map<str, std::set<int32_t>> crm_notified;

namespace {

void emit(const char* event, int32_t cobj, int32_t leg, int32_t ext) { emit_call_event(str(event), cobj, leg, ext); }

// Told once per call and extension, however many of its phones ring.
void report_ringing(int32_t cobj, int32_t ext) {
  str call_id = cobjs.get(cobj, col_cobjs_id);
  if (!crm_notified[call_id].insert(ext).second) return;
  notify_crm_call(cobj, cobjs.get(cobj, col_cobjs_domain), str::str_int(ext), false, cobjs.get(cobj, col_cobjs_from),
                  cobjs.get(cobj, col_cobjs_to), str("0"), cobjs.get(cobj, col_cobjs_cmc), false, str("dr"));
}

void forget_ringing(int32_t cobj, int32_t ext) {
  auto found = crm_notified.find(cobjs.get(cobj, col_cobjs_id));
  if (found == crm_notified.end()) return;
  found->second.erase(ext);
  if (found->second.empty()) crm_notified.erase(found);
}

bool other_leg_alerting(int32_t cobj, int32_t ext) {
  resultset same = legs.select2(col_legs_ref, str::str_int(cobj), col_legs_ext, str::str_int(ext));
  for (int32_t id : same)
    if (legs.get(id, col_legs_state).equals_cstring("alerting")) return true;
  return false;
}

// The system called the extension.
void called_extension_events(int32_t cobj, int32_t leg, int32_t ext, const str& old_state, const str& state) {
  if (state.equals_cstring("alerting")) {
    emit("call-received", cobj, leg, ext);
    report_ringing(cobj, ext);
  } else if (state.equals_cstring("connected")) {
    emit("call-answered", cobj, leg, ext);
  } else if (state.equals_cstring("terminated")) {
    forget_ringing(cobj, ext);
    if (old_state.equals_cstring("alerting") && !other_leg_alerting(cobj, ext)) emit("call-missed", cobj, leg, ext);
  }
}

// The extension placed the call.
void calling_extension_events(int32_t cobj, int32_t leg, int32_t ext, const str& old_state, const str& state) {
  if (state.equals_cstring("ringback")) {
    emit("call-dialed-ringing", cobj, leg, ext);
  } else if (state.equals_cstring("connected")) {
    emit("call-dialed-answered", cobj, leg, ext);
  } else if (state.equals_cstring("terminated")) {
    if (old_state.equals_cstring("ringback")) emit("call-dialed-missed", cobj, leg, ext);
    else if (old_state.equals_cstring("alerting")) emit("call-error-rejected", cobj, leg, ext);
  }
}

}  // namespace

void record_call_counters(int32_t domain) {
  record_calls_legs(cobjs.row_count(), legs.row_count());
  str id = str::str_int(domain);
  record_domain_calls_legs(domain, cobjs.count(col_cobjs_domain, id), legs.count(col_legs_domain, id));
}

int32_t add_leg(bool inbound, const str& port, const str& call_id, const str& from, const str& to,
                const str& user_agent, int32_t cobj, bool secure) {
  str domain = cobjs.get(cobj, col_cobjs_domain);
  int32_t leg = legs.create_row(false);
  legs.set(leg, col_legs_id, port, false, false);
  legs.set(leg, col_legs_domain, domain, false, false);
  legs.set(leg, col_legs_cid, call_id, false, false);
  legs.set(leg, col_legs_ref, str::str_int(cobj), false, false);
  if (secure) legs.set(leg, col_legs_sec, str("true"), false, false);
  legs.set(leg, col_legs_inbound, str(inbound ? "true" : "false"), false, false);
  legs.set(leg, col_legs_from, from, false, false);
  legs.set(leg, col_legs_to, to, false, false);
  legs.set(leg, col_legs_ua, user_agent, false, false);
  legs.set(leg, col_legs_start, call_time_now(), true, true);
  record_call_counters(domain.to_int());
  return leg;
}

void set_call_state(int32_t cobj, const str& state) {
  if (!cobj_exists(cobj)) return;
  if (cobjs.get(cobj, col_cobjs_state) != state) {
    cobjs.set(cobj, col_cobjs_state, state, true, true);
    notify_call_state(cobj);
  }
  str now = call_time_now();
  if (cobjs.get(cobj, col_cobjs_t0).empty()) cobjs.set(cobj, col_cobjs_t0, now, true, true);
  if (state.equals_cstring("connected") && cobjs.get(cobj, col_cobjs_t1).empty())
    cobjs.set(cobj, col_cobjs_t1, now, true, true);
}

void notify_call_state(int32_t cobj) {
  log_call(cobj_domain(cobj), log_cat_app, 8,
           str::format("Call %d: Notify state %s", fmt_int(cobj), fmt_str(cobjs.get(cobj, col_cobjs_state))));
  int32_t owner = cobjs.get(cobj, col_cobjs_iu).to_int();
  if (owner != 0) mark_dialog_state_dirty(owner);
  for (int32_t leg : legs.select(col_legs_ref, str::str_int(cobj))) {
    int32_t ext = legs.get(leg, col_legs_ext).to_int();
    if (ext != 0) mark_dialog_state_dirty(ext);
  }
}

void notify_leg_state(int32_t leg, const str& state) {
  if (!leg_exists(leg)) return;
  str old_state = legs.get(leg, col_legs_state);
  if (old_state == state) return;
  if (!old_state.equals_cstring("terminated")) {
    legs.set(leg, col_legs_prevstate, old_state, true, true);
    legs.set(leg, col_legs_state, state, true, true);
    publish_leg_state(leg);
  }
  int32_t cobj = legs.get(leg, col_legs_ref).to_int();
  int32_t ext = legs.get(leg, col_legs_ext).to_int();
  if (ext == 0 || is_internal_call(cobj)) return;
  if (legs.get(leg, col_legs_inbound).equals_cstring("false")) called_extension_events(cobj, leg, ext, old_state, state);
  else if (legs.get(leg, col_legs_inbound).equals_cstring("true"))
    calling_extension_events(cobj, leg, ext, old_state, state);
}

void publish_leg_state(int32_t leg) {
  int32_t ext = legs.get(leg, col_legs_ext).to_int();
  if (ext != 0) {
    mark_dialog_state_dirty(ext);
    publish_call_state(cobj_domain(legs.get(leg, col_legs_ref).to_int()));
  }
  int32_t line = colines.find(col_colines_leg, str::str_int(leg));
  if (line != 0) {
    int32_t account = users.find2(col_users_type, str("colines"), col_users_id, str::str_int(line));
    if (account != 0) mark_dialog_state_dirty(account);
  }
}

bool is_internal_call(int32_t cobj) {
  int32_t domain = cobj_domain(cobj);
  if (domain == 0) return false;
  int32_t caller = find_account_alias(domain, name_addr_number(cobjs.get(cobj, col_cobjs_ofrom))).first;
  int32_t callee = find_account_alias(domain, name_addr_number(cobjs.get(cobj, col_cobjs_oto))).first;
  return is_extension(caller) && is_extension(callee);
}
