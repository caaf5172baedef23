#include "pbx/caller_cobj_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/cobj_kind_standin.h"

caller_cobj::caller_cobj(int32_t cobj, int32_t leg) : cobj_(cobj), leg_(kind_view_leg(cobj, leg)) {}

void caller_cobj::on_hangup(int32_t leg, int32_t primary_leg) {
  report_kind_handler("caller on_hangup", cobj_, str::format("%d %d", fmt_int(leg), fmt_int(primary_leg)));
  hang_up_unavailable_kind(cobj_, "caller");
}

void caller_cobj::on_audio_end() {
  report_kind_handler("caller on_audio_end", cobj_, str());
  hang_up_unavailable_kind(cobj_, "caller");
}

// Responses on the kind's legs: nothing reacts yet; answers are accepted.
void caller_cobj::on_connect(const call_response&) {}
void caller_cobj::on_failure(int32_t, const call_response&, const str&, const str&) {}

void caller_cobj::on_timeout(const str& type, const str& arg, int32_t leg) {
  report_kind_handler("caller on_timeout", cobj_, str::format("%s %s %d", fmt_str(type), fmt_str(arg), fmt_int(leg)));
}

bool caller_cobj::on_hold(bool primary) {
  report_kind_handler("caller on_hold", cobj_, str(primary ? "primary" : "other"));
  return false;
}
