#include "pbx/ivrnode_cobj_standin.h"

#include "pbx/cobj_kind_standin.h"

ivrnode_cobj::ivrnode_cobj(int32_t cobj, int32_t leg) : cobj_(cobj), leg_(kind_view_leg(cobj, leg)) {}

void ivrnode_cobj::start(const str& node) {
  report_kind_handler("ivrnode start", cobj_, str(node));
  hang_up_unavailable_kind(cobj_, "ivrnode");
}

void ivrnode_cobj::on_audio_end() {
  report_kind_handler("ivrnode on_audio_end", cobj_, str());
  hang_up_unavailable_kind(cobj_, "ivrnode");
}

// Responses on the kind's legs: nothing reacts yet; answers are accepted.
void ivrnode_cobj::on_ringing() {}
void ivrnode_cobj::on_connect() {}
void ivrnode_cobj::on_failure(int32_t, const call_response&, const str&) {}

void ivrnode_cobj::on_timeout(const str& type, const str& arg) {
  report_kind_handler("ivrnode on_timeout", cobj_, str::format("%s %s", fmt_str(type), fmt_str(arg)));
}
