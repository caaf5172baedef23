#include "pbx/attendant_services_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/music_on_hold.h"
#include "pbx/cobj_phase_standin.h"
#include "pbx/presence_standin.h"
#include "pbx/soap/media.h"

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

void attendant_moh_source(int32_t, int32_t domain, str& source, str& seek, int32_t& volume, int32_t& row_id) {
  get_moh_source(domain, source, seek, volume, row_id);
}
