#include "pbx/attendant_services_standin.h"

#include "bus/setting_numbers.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "pbx/cobj_phase_standin.h"
#include "pbx/presence_standin.h"
#include "pbx/soap/media.h"

int32_t ringing_response_code(int32_t leg) {
  int32_t trunk = legs.get(leg, col_legs_trunk).to_int();
  str ring180 = trunk > 0 ? trunks.get(trunk, col_trunks_ring180) : ctrl_read_registry(reg_ring180);
  return ring180.equals_cstring("true") ? 180 : 183;
}

void reset_cobj_to_attendant(int32_t cobj, int32_t leg) {
  if (!cobjs.row_exists(cobj)) return;
  finish_cobj_segment(cobj);
  cobj_assign_user(cobj, 0, str("attendant"), 0);
  for (const str* column : {&col_cobjs_is, &col_cobjs_if, &col_cobjs_i1, &col_cobjs_i2, &col_cobjs_i3, &col_cobjs_i4,
                            &col_cobjs_i5, &col_cobjs_i6, &col_cobjs_i7})
    cobjs.set(cobj, *column, str(), false, false);
  cobjs.set(cobj, col_cobjs_leg, str::str_int(leg), true, true);
  post_set_mohfile(legs.get(leg, col_legs_id), str(), str(), 0, -512);
}
