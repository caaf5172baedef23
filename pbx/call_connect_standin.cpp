#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "pbx/call_connect.h"
#include "pbx/call_hangup.h"
#include "pbx/call_object.h"

void disconnect_other_legs(int32_t cobj, int32_t keep, int32_t code, const str& reason) {
  log_call(cobj_domain(cobj), log_cat_app, 8,
           str::format("Call %d: Disconnect all others except leg %d", fmt_int(cobj), fmt_int(keep)));
  const int32_t primary = cobjs.get(cobj, col_cobjs_leg).to_int();
  for (int32_t leg : legs.select(col_legs_ref, str::str_int(cobj))) {
    if (leg == primary || leg == keep) continue;
    if (legs.get(leg, col_legs_teamshold).equals_cstring("true")) continue;
    hangup_leg(cobj, leg, code, reason);
  }
}

void drop_call_after_connect(int32_t cobj, int32_t joining, int32_t) {
  legs.set(joining, col_legs_ref, str::str_int(cobj), true, true);
}
