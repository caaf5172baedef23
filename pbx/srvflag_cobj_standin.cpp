#include "pbx/srvflag_cobj_standin.h"

#include "pbx/cobj_kind_standin.h"

srvflag_cobj::srvflag_cobj(int32_t cobj, int32_t leg) : cobj_(cobj), leg_(kind_view_leg(cobj, leg)) {}

void srvflag_cobj::start() {
  report_kind_handler("srvflag start", cobj_, str());
  hang_up_unavailable_kind(cobj_, "srvflag");
}

void srvflag_cobj::on_audio_end() {
  report_kind_handler("srvflag on_audio_end", cobj_, str());
  hang_up_unavailable_kind(cobj_, "srvflag");
}

void srvflag_cobj::on_timeout(const str& type, const str& arg) {
  report_kind_handler("srvflag on_timeout", cobj_, str::format("%s %s", fmt_str(type), fmt_str(arg)));
}
