#include "pbx/acd_cobj_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/music_on_hold.h"
#include "pbx/cobj_kind_standin.h"

void (*acd_stage_end_observer)(int32_t cobj, int32_t leg) = nullptr;
void (*acd_user_change_observer)(int32_t acd) = nullptr;

void acd_cobj::on_stage_end() {
  if (acd_stage_end_observer) acd_stage_end_observer(cobj_, leg_);
}

void acd_cobj::incoming_call(int32_t flag) {
  report_kind_handler("acd incoming_call", cobj_, str::str_int(flag));
  hang_up_unavailable_kind(cobj_, "acd");
}

void acd_cobj::on_hangup(int32_t leg, int32_t primary_leg) {
  report_kind_handler("acd on_hangup", cobj_, str::format("%d %d", fmt_int(leg), fmt_int(primary_leg)));
  hang_up_unavailable_kind(cobj_, "acd");
}

void acd_cobj::on_audio_end() {
  report_kind_handler("acd on_audio_end", cobj_, str());
  hang_up_unavailable_kind(cobj_, "acd");
}

void acd_cobj::on_other_leg_audio_end(const str& call_id) {
  report_kind_handler("acd on_other_leg_audio_end", cobj_, call_id);
  hang_up_unavailable_kind(cobj_, "acd");
}
void acd_cobj::on_ringing(const call_response&) {}
void acd_cobj::on_connect(const call_response&, bool) {}
void acd_cobj::on_failure(int32_t, const call_response&, const str&, const str&) {}

void acd_send_user_change(int32_t acd) {
  if (acd_user_change_observer) acd_user_change_observer(acd);
}

void acd_cobj::on_timeout(const str& type, const str& arg) {
  report_kind_handler("acd on_timeout", cobj_, str::format("%s %s", fmt_str(type), fmt_str(arg)));
}

bool acd_cobj::on_hold(bool primary, bool hold) {
  report_kind_handler("acd on_hold", cobj_,
                      str::format("%s %s", fmt_cstring(primary ? "primary" : "other"),
                                  fmt_cstring(hold ? "hold" : "resume")));
  return cobjs.get(cobj_, col_cobjs_state).equals_cstring("connected");
}

void acd_cobj::get_moh_source(str& source, str& seek, int32_t& volume, int32_t& row_id) {
  ::get_moh_source(cobjs.get(cobj_, col_cobjs_domain).to_int(), source, seek, volume, row_id);
}
