#include "pbx/orbit_cobj_standin.h"

#include "pbx/cobj_kind_standin.h"

orbit_cobj::orbit_cobj(int32_t cobj, int32_t leg) : cobj_(cobj), leg_(kind_view_leg(cobj, leg)) {}

void orbit_cobj::on_hangup() {
  report_kind_handler("orbit on_hangup", cobj_, str());
}

void orbit_cobj::on_audio_end() {
  report_kind_handler("orbit on_audio_end", cobj_, str());
  hang_up_unavailable_kind(cobj_, "orbit");
}

void orbit_cobj::on_timeout(const str& type, const str& arg) {
  report_kind_handler("orbit on_timeout", cobj_, str::format("%s %s", fmt_str(type), fmt_str(arg)));
}
