#include "pbx/hoot_cobj_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/cobj_kind_standin.h"

hoot_cobj::hoot_cobj(int32_t cobj, int32_t leg) : cobj_(cobj), leg_(kind_view_leg(cobj, leg)) {}

void hoot_cobj::start() {
  report_kind_handler("hoot start", cobj_, str());
  hang_up_unavailable_kind(cobj_, "hoot");
}

void hoot_cobj::on_hangup(int32_t leg, int32_t primary_leg) {
  report_kind_handler("hoot on_hangup", cobj_, str::format("%d %d", fmt_int(leg), fmt_int(primary_leg)));
  hang_up_unavailable_kind(cobj_, "hoot");
}

void hoot_cobj::on_audio_end() {
  report_kind_handler("hoot on_audio_end", cobj_, str());
  hang_up_unavailable_kind(cobj_, "hoot");
}

void hoot_cobj::on_other_leg_audio_end(int32_t leg) {
  report_kind_handler("hoot on_other_leg_audio_end", cobj_, str::str_int(leg));
  hang_up_unavailable_kind(cobj_, "hoot");
}

// Responses on the kind's legs: nothing reacts yet; answers are accepted.
void hoot_cobj::on_ringing(const call_response&) {}
void hoot_cobj::on_connect(const call_response&) {}
void hoot_cobj::on_failure(int32_t, const call_response&) {}

void hoot_cobj::on_timeout(int32_t leg, const str& type, const str& arg) {
  report_kind_handler("hoot on_timeout", cobj_, str::format("%d %s %s", fmt_int(leg), fmt_str(type), fmt_str(arg)));
}

bool hoot_cobj::on_hold(bool primary) {
  report_kind_handler("hoot on_hold", cobj_, str(primary ? "primary" : "other"));
  return false;
}
