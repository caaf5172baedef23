// Hang-up and removal of call legs.
#include "pbx/call_hangup.h"

#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/str_util.h"
#include "foundation/time_text.h"
#include "pbx/call_end.h"
#include "pbx/call_object.h"
#include "pbx/cdr_records_standin.h"
#include "pbx/trunks/co_lines.h"
#include "pbx/cobj_timeouts.h"
#include "pbx/leg_state.h"
#include "pbx/presence_standin.h"
#include "pbx/soap/dialog_state.h"
#include "system/call_max_standin.h"

std::map<int32_t, timer> cobj_delete_timers;

namespace {

constexpr int64_t delayed_end_ns = 10LL * 1000000000;

// Durations of the recordings still running when the leg goes.
void close_recordings(int32_t leg) {
  std::vector<call_recording> list = parse_call_recordings(legs.get(leg, col_legs_reci));
  if (list.empty()) return;
  uint64_t now = now_ns();
  for (call_recording& r : list)
    if (r.duration.empty()) r.duration = str::str_int(ns_diff_s(now, time_from_hex(r.start)));
  legs.set(leg, col_legs_reci, call_recordings_json(list), true, true);
}

void delayed_end(int32_t cobj) { delete_cobj(cobj); }

}  // namespace

void hangup_leg(int32_t cobj, int32_t leg, int32_t code, const str& reason) {
  if (!leg_exists(leg) || !cobj_exists(cobj)) return;
  log_call(cobj_domain(cobj), log_cat_app, 8, str::format("Call %d: Hangup leg %d", fmt_int(cobj), fmt_int(leg)));
  if (legs.get(leg, col_legs_state).equals_cstring("terminated")) return;
  str port = legs.get(leg, col_legs_id);
  if (port.empty()) port = legs.get(leg, col_legs_cid);
  legs.set(leg, col_legs_cdrinfo, call_record_json(cobj), true, true);
  post_dialog_state_set(leg, port, str(), false, false, false, str(), code, reason, false, str());
  notify_leg_state(leg, str("terminated"));
}

void hangup_call(int32_t cobj, int32_t code, const str& reason, bool immediate) {
  cancel_cobj_timeouts(static_cast<uint32_t>(cobj), true);
  log_call(cobj_domain(cobj), log_cat_app, 8, str::format("Call %d: Hangup", fmt_int(cobj)));
  str ref = str::str_int(cobj);
  resultset call_legs = legs.select(col_legs_ref, ref);
  if (call_legs.empty()) {
    delete_cobj(cobj);
    return;
  }
  for (int32_t leg : call_legs) hangup_leg(cobj, leg, code, reason);
  if (!immediate) {
    cobj_delete_timers[cobj].callback(ctrl_timer_queue, delayed_end_ns, callback_argument(delayed_end, cobj));
    return;
  }
  legs.delete_where(col_legs_ref, ref);
  delete_cobj(cobj);
}

void remove_leg(int32_t cobj, int32_t leg, const str&, const str& status) {
  if (!leg_exists(leg)) return;
  close_recordings(leg);
  legs.set(leg, col_legs_stat, status, true, true);
  send_cdr(cobj, leg);
  int32_t ext = legs.get(leg, col_legs_ext).to_int();
  int32_t trunk = legs.get(leg, col_legs_trunk).to_int();
  bool connected = !legs.get(leg, col_legs_connect).empty();
  int32_t domain = legs.get(leg, col_legs_domain).to_int();
  log_call(domain, log_cat_general, 8,
           str::format("Remove leg %d: Call port %s, SIP call id %s", fmt_int(leg), fmt_str(legs.get(leg, col_legs_id)),
                       fmt_str(legs.get(leg, col_legs_cid))));
  legs.delete_row(leg);
  if (is_extension(ext)) {
    // The ACD's availability check counts from the end of the last connected call.
    if (connected && legs.find(col_legs_ext, str::str_int(ext)) == 0)
      set_account_setting(ext, col_extensions_avail, time_to_hex(now_ns()));
    mark_dialog_state_dirty(ext);
    update_account_call_max(ext);
  }
  if (trunk > 0 && trunks.row_exists(trunk)) update_trunk_call_max(trunk);
  release_colines(leg);
  if (legs.find(col_legs_ref, str::str_int(cobj)) == 0) delete_cobj(cobj);
  else record_call_counters(cobj_domain(cobj));
}

void release_colines(int32_t leg) { release_co_lines_of_leg(leg); }
