#include "pbx/starcode_cobj_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/cobj_kind_standin.h"

starcode_cobj::starcode_cobj(int32_t cobj) : cobj_(cobj), leg_(kind_view_leg(cobj, 0)) {}

starcode_cobj::starcode_cobj(int32_t cobj, int32_t leg) : cobj_(cobj), leg_(kind_view_leg(cobj, leg)) {}

void starcode_cobj::process(const str& code, bool flag) {
  report_kind_handler("starcode process", cobj_, str::format("%s %d", fmt_str(code), fmt_bool(flag)));
  hang_up_unavailable_kind(cobj_, "starcode");
}

void starcode_cobj::on_hangup(int32_t leg, int32_t primary_leg) {
  report_kind_handler("starcode on_hangup", cobj_, str::format("%d %d", fmt_int(leg), fmt_int(primary_leg)));
  hang_up_unavailable_kind(cobj_, "starcode");
}

void starcode_cobj::on_audio_end() {
  report_kind_handler("starcode on_audio_end", cobj_, str());
  hang_up_unavailable_kind(cobj_, "starcode");
}

bool starcode_cobj::on_hold(bool primary) {
  report_kind_handler("starcode on_hold", cobj_, str(primary ? "primary" : "other"));
  return true;
}
