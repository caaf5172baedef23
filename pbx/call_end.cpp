// End of a call object with its call record.
#include "pbx/call_end.h"

#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/profiler.h"
#include "foundation/time_text.h"
#include "pbx/acd_cobj_standin.h"
#include "pbx/call_expiry.h"
#include "pbx/call_hangup.h"
#include "pbx/call_object.h"
#include "pbx/cdr_records_standin.h"
#include "pbx/cobj_stage.h"
#include "pbx/cobj_timeouts.h"
#include "pbx/crm_notify.h"
#include "pbx/fax_job_standin.h"
#include "pbx/leg_state.h"
#include "pbx/paging_standin.h"
#include "pbx/presence_standin.h"
#include "scripting/call_events_standin.h"
#include "system/domain_time_standin.h"

call_statistics call_stats;

namespace {

// Calls to star codes leave no record unless the domain asks for them.
bool is_star_code_call(int32_t cobj, int32_t domain, str& number) {
  number = name_addr_number(cobjs.get(cobj, col_cobjs_to));
  return !domains.get(domain, col_domains_ignore_star_cdr).equals_cstring("false") && number.find_char('*') == 0;
}

// The call-object id in lowercase hex, at least four digits.
str capture_number(int32_t cobj) {
  static const char digits[] = "0123456789abcdef";
  char text[8];
  int at = 8;
  uint32_t v = static_cast<uint32_t>(cobj);
  while (v != 0 || at > 4) {
    text[--at] = digits[v & 15];
    v >>= 4;
  }
  return str(text + at, 8 - at);
}

void write_record(int32_t cobj, int32_t domain, const str& call_id, uint64_t now) {
  int32_t earlier = cdr.find(col_cdr_i, call_id);
  str t0 = cobjs.get(cobj, col_cobjs_t0);
  if (earlier != 0 && should_log(log_cat_general, 1)) {
    int64_t start = static_cast<int64_t>(parse_time_ms(t0.empty() ? format_time_ms(now) : t0));
    int64_t seconds = (start - static_cast<int64_t>(parse_time_ms(cdr.get(earlier, col_cdr_t0)))) / 1000;
    log_add_message_global(log_cat_general, 1, 0,
                           str::format("Call-ID %s already used %ds ago from %s to %s", fmt_str(call_id),
                                       fmt_int(static_cast<int>(seconds)), fmt_str(cdr.get(earlier, col_cdr_f)),
                                       fmt_str(cdr.get(earlier, col_cdr_t))),
                           empty_str);
  }
  if (t0.empty()) {
    if (should_log(log_cat_general, 4))
      log_add_message_global(log_cat_general, 4, 0,
                             str::format("Call %d: Fixing timestamp for %s", fmt_int(cobj), fmt_str(call_id)),
                             empty_str);
    t0 = format_time_ms(now);
  }
  str nolog = cobjs.get(cobj, col_cobjs_nolog);
  str pcap = cobjs.get(cobj, col_cobjs_pcap);
  int32_t row = cdr.create_row(false);
  cdr.set(row, col_cdr_i, call_id, false);
  cdr.set(row, col_cdr_d, str::str_int(domain), false);
  cdr.set(row, col_cdr_f, cobjs.get(cobj, col_cobjs_from), false);
  cdr.set(row, col_cdr_t, cobjs.get(cobj, col_cobjs_to), false);
  cdr.set(row, col_cdr_w, cobjs.get(cobj, col_cobjs_wuc), false);
  cdr.set(row, col_cdr_r, cobjs.get(cobj, col_cobjs_rating), false);
  cdr.set(row, col_cdr_n, nolog, false);
  if (!pcap.empty()) cdr.set(row, col_cdr_p, pcap + str("-") + capture_number(cobj) + str(".pcap"), false);
  cdr.set(row, col_cdr_t0, t0, false);
  uint32_t seconds = static_cast<uint32_t>(parse_time_ms(t0) / 1000);
  cdr.set(row, col_cdr_y, local_date_yyyymmdd(seconds, domain_timezone(domain)), false);
  cdr.set(row, col_cdr_t1, cobjs.get(cobj, col_cobjs_t1), false);
  cdr.set(row, col_cdr_t2, format_time_ms(now), true);
  // A private call keeps its record but is delivered nowhere.
  if (nolog.empty()) {
    deliver_cdr(domain, row);
    emit_cdr_event(domain, row);
  }
}

void tell_owner(int32_t owner) {
  mark_dialog_state_dirty(owner);
  str type = users.get(owner, col_users_type);
  if (type.equals_cstring("hoots")) paging_queue_step(owner, 0);
  else if (type.equals_cstring("acds")) acd_send_user_change(owner);
}

void email_leg_records(const str& call_id) {
  for (int32_t row : cdre.select(col_cdre_cid, call_id)) {
    int32_t account = cdre.get(row, col_cdre_u).to_int();
    if (is_extension(account) && get_account_setting(account, col_extensions_email_all).equals_cstring("true"))
      email_leg_cdr(row);
  }
}

}  // namespace

void delete_cobj(int32_t cobj) { delete_cobj_at(cobj, now_ms()); }

void delete_cobj_at(int32_t cobj, uint64_t now) {
  static const str scope_name("Last call object reference deleted");
  profiling_scope scope(scope_name);
  cobj_delete_timers.erase(cobj);
  if (!cobj_exists(cobj)) return;
  int32_t owner = cobjs.get(cobj, col_cobjs_iu).to_int();
  int32_t domain = cobj_domain(cobj);
  str final_state = cobjs.get(cobj, col_cobjs_state);
  cobj_set_state_at(cobj, str(), now);
  log_call(domain, log_cat_app, 8, str::format("Call %d: Last leg disconnected", fmt_int(cobj)));
  int32_t talk_seconds = 0;
  str own_id = cobjs.get(cobj, col_cobjs_id);
  str call_id = cobjs.get(cobj, col_cobjs_cdrid);
  if (call_id.empty()) call_id = own_id;
  str t1 = cobjs.get(cobj, col_cobjs_t1);
  if (call_id.empty()) {
    log_call(0, log_cat_app, 3, str::format("Call %d: Primary call-ID missing", fmt_int(cobj)));
  } else {
    str number;
    if (is_star_code_call(cobj, domain, number)) {
      log_call(0, log_cat_app, 7, str::format("Call %d: No CDR for %s", fmt_int(cobj), fmt_str(number)));
      cdrt.delete_where(col_cdrt_cid, call_id);
      cdre.delete_where(col_cdre_cid, call_id);
      cdri.delete_where(col_cdri_cid, call_id);
    } else {
      write_record(cobj, domain, call_id, now);
    }
    if (!t1.empty())
      talk_seconds = static_cast<int32_t>((static_cast<int64_t>(now) - static_cast<int64_t>(parse_time_ms(t1)) + 500) / 1000);
  }
  trim_cdrs(now);
  fax_job_progress(cobj, str("finished"), str(), str());
  cobjs.delete_row(cobj);
  cancel_cobj_timeouts(static_cast<uint32_t>(cobj), true);
  crm_notified.erase(own_id);
  legs.delete_where(col_legs_ref, str::str_int(cobj));
  publish_call_state(domain);
  record_call_counters(domain);
  if (owner != 0) tell_owner(owner);
  if (final_state.equals_cstring("alerting") || final_state.equals_cstring("idle")) {
    ++call_stats.attempted;
  } else {
    ++call_stats.completed;
    call_stats.duration += static_cast<uint32_t>(talk_seconds > 0 ? talk_seconds : 0);
  }
  expire_stale_legs();
  if (!call_id.empty()) email_leg_records(call_id);
}
