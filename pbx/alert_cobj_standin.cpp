#include "pbx/alert_cobj_standin.h"

#include "pbx/cobj_kind_standin.h"

alert_cobj::alert_cobj(int32_t cobj, int32_t leg) : cobj_(cobj), leg_(kind_view_leg(cobj, leg)) {}

void alert_cobj::start() {
  report_kind_handler("alert start", cobj_, str());
  hang_up_unavailable_kind(cobj_, "alert");
}

void alert_cobj::on_audio_end() {
  report_kind_handler("alert on_audio_end", cobj_, str());
  hang_up_unavailable_kind(cobj_, "alert");
}

void alert_cobj::on_timeout(const str& type, const str& arg) {
  report_kind_handler("alert on_timeout", cobj_, str::format("%s %s", fmt_str(type), fmt_str(arg)));
}
