#include "pbx/conference_cobj_standin.h"

#include "pbx/cobj_kind_standin.h"

conference_cobj::conference_cobj(int32_t cobj, int32_t leg) : cobj_(cobj), leg_(kind_view_leg(cobj, leg)) {}

void conference_cobj::start() {
  report_kind_handler("conference start", cobj_, str());
  hang_up_unavailable_kind(cobj_, "conference");
}

void conference_cobj::on_hangup() {
  report_kind_handler("conference on_hangup", cobj_, str());
  hang_up_unavailable_kind(cobj_, "conference");
}

void conference_cobj::on_audio_end() {
  report_kind_handler("conference on_audio_end", cobj_, str());
  hang_up_unavailable_kind(cobj_, "conference");
}

void conference_cobj::on_timeout(const str& type, const str& arg) {
  report_kind_handler("conference on_timeout", cobj_, str::format("%s %s", fmt_str(type), fmt_str(arg)));
}
