#include "pbx/hunt_cobj_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/music_on_hold.h"
#include "pbx/call_hangup.h"
#include "pbx/cobj_kind_standin.h"

hunt_cobj::hunt_cobj(int32_t cobj, int32_t leg) : cobj_(cobj), leg_(kind_view_leg(cobj, leg)) {}

void hunt_cobj::incoming_call(const str& text) {
  report_kind_handler("hunt incoming_call", cobj_, text);
  hang_up_unavailable_kind(cobj_, "hunt");
}

void hunt_cobj::on_hangup(int32_t leg, int32_t primary_leg) {
  report_kind_handler("hunt on_hangup", cobj_, str::format("%d %d", fmt_int(leg), fmt_int(primary_leg)));
  if (leg == primary_leg || cobjs.get(cobj_, col_cobjs_state).equals_cstring("connected"))
    hangup_call(cobj_, 486, str("Busy Here"), false);
}

void hunt_cobj::on_audio_end() {
  report_kind_handler("hunt on_audio_end", cobj_, str());
  hang_up_unavailable_kind(cobj_, "hunt");
}

void hunt_cobj::on_other_leg_audio_end(const str& call_id) {
  report_kind_handler("hunt on_other_leg_audio_end", cobj_, call_id);
  hang_up_unavailable_kind(cobj_, "hunt");
}

// Responses on the kind's legs: nothing reacts yet; answers are accepted.
void hunt_cobj::on_ringing(const call_response&) {}
bool hunt_cobj::on_connect(const call_response&, bool) { return true; }
void hunt_cobj::on_failure(int32_t, const call_response&, const str&, const str&) {}

void hunt_cobj::on_timeout(const str& type, const str& arg) {
  report_kind_handler("hunt on_timeout", cobj_, str::format("%s %s", fmt_str(type), fmt_str(arg)));
}

bool hunt_cobj::on_hold(bool primary) {
  report_kind_handler("hunt on_hold", cobj_, str(primary ? "primary" : "other"));
  return cobjs.get(cobj_, col_cobjs_state).equals_cstring("connected");
}

void hunt_cobj::get_moh_source(str& source, str& seek, int32_t& volume, int32_t& row_id) {
  ::get_moh_source(cobjs.get(cobj_, col_cobjs_domain).to_int(), source, seek, volume, row_id);
}
